/*
 * Second registration screen: it registers the name and password handed over by the first screen,
 * either by e-mail address or by mobile number with a text-message code. Each platform call goes
 * through startRequest, which shows a shade, runs the SDK call in the background and races it
 * against a time-out. Only the winner reaches the UI thread, where the answer is mapped to a
 * message label or ends the flow. A successful code request disables the code button and the phone
 * field and starts a countdown, after which a new code may be requested. The mode starts as Email,
 * and the constructor lays out the e-mail way.
 */
#include "app/shell/register/QVRegisterViewNext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/clock.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"
#include "app/shell/register/register_rules.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {

QVRegisterViewNext::QVRegisterViewNext(QWidget* parent) : Screen(parent) {
    setObjectName("QVRegisterViewNext");
    setTitle("注册用户");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "注册用户", [this] { BtnGoBackUp(); });

    auto* modes = new QHBoxLayout;
    BtnselectEmail_ = new QPushButton("邮箱注册", this);
    BtnselectEmail_->setObjectName("BtnselectEmail");
    BtnselectPhone_ = new QPushButton("手机注册", this);
    BtnselectPhone_->setObjectName("BtnselectPhone");
    connect(BtnselectEmail_, &QPushButton::clicked, this, &QVRegisterViewNext::SelectEmailAction);
    connect(BtnselectPhone_, &QPushButton::clicked, this, &QVRegisterViewNext::SelectPhoneAction);
    modes->addWidget(BtnselectEmail_);
    modes->addWidget(BtnselectPhone_);
    column->addLayout(modes);

    textFieldEmail_ = makeField(this, "textFieldEmail", "邮箱", 0);
    labelEmail_ = makeMessageLabel(this, "labelEmail");
    textFieldPhone_ = makeField(this, "textFieldPhone", "手机号码", 1);
    labelPhone_ = makeMessageLabel(this, "labelPhone");
    labelRemainTime_ = makeMessageLabel(this, "labelRemainTime");
    auto* codeRow = new QHBoxLayout;
    textFieldCode_ = makeField(this, "textFieldCode", "验证码", 2);
    BtngetCode_ = new QPushButton("获取验证码", this);
    BtngetCode_->setObjectName("BtngetCode");
    connect(BtngetCode_, &QPushButton::clicked, this, &QVRegisterViewNext::GetCodeAction);
    codeRow->addWidget(textFieldCode_, 1);
    codeRow->addWidget(BtngetCode_);
    labelCode_ = makeMessageLabel(this, "labelCode");
    labelCode_->setText("请输入验证码");
    column->addWidget(textFieldEmail_);
    column->addWidget(labelEmail_);
    column->addWidget(textFieldPhone_);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(labelPhone_, 1);
    phoneRow->addWidget(labelRemainTime_);
    column->addLayout(phoneRow);
    column->addLayout(codeRow);
    column->addWidget(labelCode_);

    btnRegister_ = new QPushButton("注册", this);
    btnRegister_->setObjectName("btnDoneRegister");
    btnRegister_->setMinimumHeight(40);
    connect(btnRegister_, &QPushButton::clicked, this, &QVRegisterViewNext::btnDoneRegister);
    column->addWidget(btnRegister_);
    column->addStretch(1);

    for (QLineEdit* f : {textFieldEmail_, textFieldPhone_, textFieldCode_}) {
        connect(f, &QLineEdit::editingFinished, this,
                [this, f] { textFieldDidEndEditing(f->property("tag").toInt()); });
    }
    SetEmailOrPhoneStyle(true);
}

void QVRegisterViewNext::viewWillAppear() {
    setNavigationBarHidden(true);
    // Only the e-mail way is offered: the platform's mobile registration
    // answers cannot be told apart here.
    BtnselectEmail_->setEnabled(false);
    // With both buttons disabled, mode_ stays Email unless SelectPhoneAction is called directly.
    BtnselectPhone_->setEnabled(false);
}

void QVRegisterViewNext::SetRegisterNameAndPass(const QString& name, const QString& password) {
    RegisterName_ = name;
    RegisterPass_ = password;
}

void QVRegisterViewNext::SetEmailOrPhoneStyle(bool email) {
    // The e-mail way hides its own selector and shows the other one, so the visible button
    // switches to the way not in use.
    for (QWidget* w :
         std::initializer_list<QWidget*>{BtnselectEmail_, BtngetCode_, textFieldPhone_,
                                         textFieldCode_, labelCode_, labelPhone_, labelRemainTime_})
        w->setVisible(!email);
    for (QWidget* w : std::initializer_list<QWidget*>{BtnselectPhone_, textFieldEmail_})
        w->setVisible(email);
    // The e-mail label appears only if it already holds a message, so switching back shows no
    // empty line.
    labelEmail_->setVisible(email && !labelEmail_->text().isEmpty());
    // The other way's messages leave no gap where its fields are gone.
    keepMessageRoom(labelEmail_, email);
    for (QLabel* l : {labelPhone_, labelRemainTime_, labelCode_}) keepMessageRoom(l, !email);
}

void QVRegisterViewNext::SelectEmailAction() {
    mode_ = Email;
    SetEmailOrPhoneStyle(true);
}

void QVRegisterViewNext::SelectPhoneAction() {
    mode_ = Phone;
    SetEmailOrPhoneStyle(false);
    // SetEmailOrPhoneStyle has just shown these two; they stay hidden until there is a message or
    // a number to show in them.
    labelCode_->hide();
    labelRemainTime_->hide();
}

void QVRegisterViewNext::showLabel(QLabel* label, const QString& text, bool red) {
    showMessage(label, text, red);
}

void QVRegisterViewNext::textFieldDidEndEditing(int tag) {
    if (mode_ == Email) {
        const QString email = textFieldEmail_->text();
        // In e-mail mode only the e-mail field's end of edit is judged, and an empty address shows
        // nothing.
        if (tag != 0 || email.isEmpty()) return;
        if (isRegisterEmail(email))
            showLabel(labelEmail_, "密码重置邮件将发送到该Email", false);
        else
            showLabel(labelEmail_, "邮箱地址输入不规范", true);
        return;
    }
    // In phone mode only the phone field is judged; an empty number fails the 11-character rule
    // and gets the red text.
    if (tag != 1) return;
    if (isRegisterMobileNumber(textFieldPhone_->text()))
        showLabel(labelPhone_, "密码重置短信将发送到该手机", false);
    else
        showLabel(labelPhone_, "请输入规范的手机号码", true);
    labelRemainTime_->hide();
}

void QVRegisterViewNext::startRequest(const QString& shadeText, std::function<int()> request,
                                      std::function<void(int)> onResult) {
    QPointer<QVRegisterViewNext> self(this);
    // Each request starts a fresh race that replaces timeout_, unlike the first screen, which lets
    // overlapping checks share one.
    timeout_ = plat::TimeoutRace::start(kRequestTimeout, [self] {
        if (self) self->JugeUserTimeOut();
    });
    // Up until the answer or the time-out ends the request, or the screen
    // goes.
    timeout_->keep_until_claimed(showShade(shadeText, this));
    std::shared_ptr<plat::TimeoutRace> race = timeout_;
    plat::run_in_background(
        [race, self, request = std::move(request), onResult = std::move(onResult)] {
            // Runs on the worker thread, so request must not touch widgets; callers capture only
            // byte arrays and numbers.
            const int result = request();
            if (!race->claim()) return;  // timed out: the answer is dropped
            plat::post([self, onResult, result] {
                // Because of this check, the onResult handlers may use self-> without testing it.
                if (!self) return;
                onResult(result);
            });
        });
}

void QVRegisterViewNext::GetCodeAction() {
    const QString phone = textFieldPhone_->text();
    if (phone.isEmpty() || !isRegisterMobileNumber(phone)) {
        showLabel(labelPhone_, "请输入规范的手机号码", true);
        return;
    }
    // Turns the label back to gray in case an earlier check made it red.
    labelPhone_->setStyleSheet("color: #808080;");
    const QByteArray host = currentServerStr().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray name = RegisterName_.toUtf8();
    const QByteArray mobile = phone.toUtf8();
    QPointer<QVRegisterViewNext> self(this);
    startRequest(
        "正在获取验证码...",
        [host, port, name, mobile] {
            return sdk_account_request_mobile_captcha(host.constData(), port, name.constData(),
                                                      mobile.constData());
        },
        [self](int result) {
            // Any non-zero result gives a non-empty text, since only zero maps to an empty string
            // in captchaRequestText.
            if (result == 0)
                self->GetCodeInMainThread();
            else
                self->showLabel(self->labelPhone_, captchaRequestText(result), true);
        });
}

void QVRegisterViewNext::GetCodeInMainThread() {
    // The button and the phone field stay disabled until cycleRemainTime sees the countdown end,
    // so the number cannot change while a code is pending.
    BtngetCode_->setEnabled(false);
    textFieldPhone_->clearFocus();
    textFieldPhone_->setEnabled(false);
    showLabel(labelPhone_, "如未收到验证码,请于       秒后重新发送", false);
    // The first tick comes only after kCountdownTick, so the full count is written here.
    labelRemainTime_->setText(QString::number(kCodeCountdownSeconds));
    labelRemainTime_->show();
    countdownStart_ = plat::clock().now();
    // cycleRemainTime recomputes the number from the clock rather than counting ticks, so a late
    // or missed tick does not make the countdown drift.
    countdown_.start(kCountdownTick, true, [this] { cycleRemainTime(); });
}

void QVRegisterViewNext::cycleRemainTime() {
    // Example: 59,400 ms elapsed rounds to 59 s and shows 1; 60,400 ms rounds to 60 s and shows 0;
    // from 60,500 ms the result is -1 and the countdown ends.
    const int remaining = countdownRemaining((plat::clock().now() - countdownStart_).count());
    if (remaining >= 0) {
        labelRemainTime_->setText(QString::asprintf("%d", remaining));
        return;
    }
    // The label keeps its last number; only the controls are released.
    countdown_.stop();
    BtngetCode_->setEnabled(true);
    textFieldPhone_->setEnabled(true);
}

void QVRegisterViewNext::stopCountdown() {
    countdown_.stop();
    labelRemainTime_->hide();
    // Unlike the countdown's own end, this leaves the phone field disabled.
    BtngetCode_->setEnabled(true);
}

void QVRegisterViewNext::btnDoneRegister() {
    const QByteArray host = currentServerStr().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray name = RegisterName_.toUtf8();
    const QByteArray password = RegisterPass_.toUtf8();
    QPointer<QVRegisterViewNext> self(this);
    // Called only from onResult handlers, after startRequest has checked self.
    auto succeeded = [self] {
        self->countdown_.stop();
        showPostAlertMessage("注册成功");
        dismissFlow(self);
    };

    if (mode_ == Phone) {
        const QString phone = textFieldPhone_->text();
        if (phone.isEmpty() || !isRegisterMobileNumber(phone)) {
            showLabel(labelPhone_, "请输入规范的手机号码", true);
            return;
        }
        if (textFieldCode_->text().isEmpty()) {
            // Shows the label's own text in red: the prompt set in the constructor, or a code
            // refusal left by an earlier attempt.
            showLabel(labelCode_, labelCode_->text(), true);
            return;
        }
        labelCode_->setStyleSheet("color: #808080;");
        // Submitting ends the countdown and hides its number, so the code button can be used
        // again.
        if (countdown_.active()) stopCountdown();
        const QByteArray mobile = phone.toUtf8();
        const QByteArray code = textFieldCode_->text().toUtf8();
        startRequest(
            "正在注册...",
            [host, port, mobile, name, password, code] {
                return sdk_account_register_by_mobile(host.constData(), port, mobile.constData(),
                                                      name.constData(), password.constData(),
                                                      code.constData());
            },
            [self, succeeded](int result) {
                // Only the code refusal goes under the code field; every other refusal goes under
                // the phone field.
                const std::optional<RegisterRefusal> r = mobileRegisterRefusal(result);
                if (!r) return succeeded();
                self->showLabel(
                    r->label == RegisterLabel::Code ? self->labelCode_ : self->labelPhone_, r->text,
                    true);
            });
        return;
    }

    const QString email = textFieldEmail_->text();
    // The only e-mail rule is an '@', so an empty address also fails here.
    if (!isRegisterEmail(email)) {
        showLabel(labelEmail_, "邮箱地址输入不规范", true);
        return;
    }
    // The gray hint replaces any red text before the request is sent.
    showLabel(labelEmail_, "密码重置邮件将发送到该Email", false);
    const QByteArray mail = email.toUtf8();
    startRequest(
        "正在注册...",
        [host, port, name, password, mail] {
            return sdk_account_register_by_email(host.constData(), port, name.constData(),
                                                 password.constData(), mail.constData());
        },
        [self, succeeded](int result) {
            const std::optional<RegisterRefusal> r = emailRegisterRefusal(result);
            if (!r) return succeeded();
            self->showLabel(self->labelEmail_, r->text, true);
        });
}

void QVRegisterViewNext::JugeUserTimeOut() {
    // The message is chosen by mode rather than by request: in phone mode, a code request and a
    // registration that time out both show the code-request text.
    if (mode_ == Email)
        showLabel(labelEmail_, "注册超时", true);
    else
        showLabel(labelPhone_, "获取验证码超时", true);
}

void QVRegisterViewNext::BtnGoBackUp() {
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

}  // namespace qv::app
