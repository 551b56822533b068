/*
 * First recovery screen: takes a user name and a mail address or mobile number. Finishing the name
 * field checks that the name exists. Submitting asks for a reset mail or a text-message code,
 * depending on the contact's form. Both requests go through runRequest, which shares one
 * TimeoutRace, one shade per request, and a guarded hand-back to the UI thread. On success the
 * second screen is pushed, already set up with the name, the contact and the phone flag.
 */
#include "app/shell/password/QVRetrievePassView.h"

#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"
#include "app/shell/password/QVRetrievePassNextView.h"
#include "app/shell/password/recovery_rules.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {

QVRetrievePassView::QVRetrievePassView(QWidget* parent) : Screen(parent) {
    setObjectName("QVRetrievePassView");
    setTitle("找回密码");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "找回密码", [this] { BtnGoBackUp(); });
    textName_ = makeField(this, "textName", "用户名", 0);
    labUserExist_ = makeMessageLabel(this, "labUserExist");
    textPhoneOrEmail_ = makeField(this, "textPhoneOrEmail", "邮箱或手机号码", 1);
    labEmaiOrPhone_ = makeMessageLabel(this, "labEmaiOrPhone");
    btnDone_ = new QPushButton("提交", this);
    btnDone_->setObjectName("btnDone");
    btnDone_->setMinimumHeight(40);
    connect(btnDone_, &QPushButton::clicked, this, &QVRetrievePassView::btnDoneRetrievePass);
    for (QWidget* w : std::initializer_list<QWidget*>{textName_, labUserExist_, textPhoneOrEmail_,
                                                      labEmaiOrPhone_, btnDone_})
        column->addWidget(w);
    column->addStretch(1);
    // Only the name field's tag, 0, triggers a check in textFieldDidEndEditing. The contact
    // field's tag is ignored there.
    for (QLineEdit* f : {textName_, textPhoneOrEmail_}) {
        connect(f, &QLineEdit::editingFinished, this,
                [this, f] { textFieldDidEndEditing(f->property("tag").toInt()); });
    }
}

void QVRetrievePassView::viewWillAppear() {
    setNavigationBarHidden(true);
}

void QVRetrievePassView::BtnGoBackUp() {
    dismissFlow(this);
}

std::shared_ptr<plat::TimeoutRace> QVRetrievePassView::AddTimerInMainThread() {
    // A pending race is reused, and a new one is made only when there is none or it was claimed.
    // Example: the name check starts at 0 s and submit follows at 3 s. Both then share the race
    // started at 0 s, which times out at 10 s, and whichever of them answers second loses the
    // claim.
    if (!m_TimeOut_ || m_TimeOut_->claimed()) {
        QPointer<QVRetrievePassView> self(this);
        m_TimeOut_ = plat::TimeoutRace::start(kTimeout, [self] {
            if (self) self->JugeUserTimeOut();
        });
    }
    return m_TimeOut_;
}

void QVRetrievePassView::JugeUserTimeOut() {
    showMessage(labEmaiOrPhone_, "验证超时");
}

void QVRetrievePassView::runRequest(const QString& shadeText, std::function<int()> request,
                                    std::function<void(int)> onResult) {
    std::shared_ptr<plat::TimeoutRace> race = AddTimerInMainThread();
    // Up until the first answer or the time-out ends the shared wait, or
    // the screen goes.
    race->keep_until_claimed(showShade(shadeText, this));
    QPointer<QVRetrievePassView> self(this);
    plat::run_in_background(
        [race, self, request = std::move(request), onResult = std::move(onResult)] {
            const int result = request();
            if (!race->claim()) return;  // the time-out or another answer came first
            plat::post([self, onResult, result] {
                if (!self) return;
                // onResult runs only on the UI thread and only while the screen exists, so
                // callbacks may use self without checking it.
                onResult(result);
            });
        });
}

void QVRetrievePassView::textFieldDidEndEditing(int tag) {
    // Only the name field, tag 0, is checked.
    if (tag != 0) return;
    const QString name = textName_->text();
    if (name.isEmpty()) {
        showMessage(labUserExist_, "用户名不能为空");
        return;
    }
    labUserExist_->hide();
    // The "name not found" text is set in advance while hidden, so the answer only needs to toggle
    // visibility.
    labUserExist_->setText("该用户名不存在,请重新输入");
    const QByteArray host = currentServerStr().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray user = name.toUtf8();
    // `exists` is written by the background SDK call and read only after that call claimed the
    // race and posted back.
    auto exists = std::make_shared<bool>(false);
    QPointer<QVRetrievePassView> self(this);
    // The int result is ignored, so the label's visibility follows only the existence flag.
    runRequest(
        "正在验证用户名是否存在...",
        [host, port, user, exists] {
            // A failed call leaves the flag false: the name reads as unknown.
            return sdk_account_user_exists(host.constData(), port, user.constData(), exists.get());
        },
        [self, exists](int) { self->labUserExist_->setVisible(!*exists); });
}

void QVRetrievePassView::btnDoneRetrievePass() {
    const QString name = textName_->text();
    const QString contact = textPhoneOrEmail_->text();
    if (name.isEmpty()) {
        showMessage(labUserExist_, "请输入用户名");
        return;
    }
    if (contact.isEmpty()) {
        labUserExist_->hide();
        showMessage(labEmaiOrPhone_, "请输入邮箱");
        return;
    }
    labUserExist_->hide();
    labEmaiOrPhone_->hide();
    // Anything isEmailContact does not accept as mail is sent as a mobile number.
    const bool email = isEmailContact(contact);
    const QByteArray host = currentServerStr().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray user = name.toUtf8();
    const QByteArray to = contact.toUtf8();
    QPointer<QVRetrievePassView> self(this);
    runRequest(
        "正在处理...",
        [host, port, user, to, email] {
            return email ? sdk_account_reset_password_by_email(host.constData(), port,
                                                               user.constData(), to.constData())
                         : sdk_account_request_mobile_captcha(host.constData(), port,
                                                              user.constData(), to.constData());
        },
        [self, name, contact, email](int result) {
            // The failure text depends on the route as well as on the code.
            if (result != 0) {
                showMessage(self->labEmaiOrPhone_, recoverySendText(result, email));
                return;
            }
            self->labEmaiOrPhone_->hide();
            auto* next = new QVRetrievePassNextView;
            next->SetUsernameAndPhoneOrEmail(name, contact);
            // The next screen gets the phone route exactly when the contact was not a mail
            // address.
            next->setIsPhoneRetrievePass(!email);
            if (plat::NavigationController* nav = self->navigationController())
                nav->push(next, true);
        });
}

}  // namespace qv::app
