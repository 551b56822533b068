/*
 * First registration screen: it collects a name and the password twice and shows problems in two
 * message labels. Once checkRegisterFields accepts the fields, it pushes the second screen with
 * the name and password. Leaving the name field starts a background existence query that races a
 * time-out through a shared TimeoutRace. Whichever claims the race first updates LabNameExist_,
 * and a shade stays up until then. Background work posts its answer back to the UI thread and
 * checks through a QPointer that the screen still exists.
 */
#include "app/shell/register/QVRegisterView.h"

#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"
#include "app/shell/register/QVRegisterViewNext.h"
#include "app/shell/register/register_rules.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {

QVRegisterView::QVRegisterView(QWidget* parent) : Screen(parent) {
    setObjectName("QVRegisterView");
    setTitle("注册用户");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "注册用户", [this] { BtnGoBackUp(); });

    textName_ = makeField(this, "textName", "用户名", 0);
    textPass_ = makeField(this, "textPass", "密码", 1, true);
    textPassAgain_ = makeField(this, "textPassAgain", "确认密码", 2, true);
    LabNameExist_ = makeMessageLabel(this, "LabNameExist");
    LabPassJuge_ = makeMessageLabel(this, "LabPassJuge");
    column->addWidget(textName_);
    column->addWidget(LabNameExist_);
    column->addWidget(textPass_);
    column->addWidget(textPassAgain_);
    column->addWidget(LabPassJuge_);
    btnRegister_ = new QPushButton("下一步", this);
    btnRegister_->setObjectName("btnRegister");
    btnRegister_->setMinimumHeight(40);
    column->addWidget(btnRegister_);
    column->addStretch(1);

    connect(btnRegister_, &QPushButton::clicked, this, &QVRegisterView::RegisterUserTonext);
    // Each field's "tag" property picks the branch taken in textFieldDidEndEditing.
    for (QLineEdit* f : {textName_, textPass_, textPassAgain_}) {
        connect(f, &QLineEdit::editingFinished, this,
                [this, f] { textFieldDidEndEditing(f->property("tag").toInt()); });
    }
}

void QVRegisterView::viewWillAppear() {
    setNavigationBarHidden(true);
}

void QVRegisterView::backgroundTap() {
    for (QLineEdit* f : {textName_, textPass_, textPassAgain_}) f->clearFocus();
}

void QVRegisterView::BtnGoBackUp() {
    dismissFlow(this);
}

void QVRegisterView::RegisterUserTonext() {
    backgroundTap();
    const std::optional<RegisterRefusal> refusal =
        checkRegisterFields(textName_->text(), textPass_->text(), textPassAgain_->text());
    if (refusal) {
        // Name refusals go under the name field; every other refusal goes under the password pair.
        QLabel* label = refusal->label == RegisterLabel::Name ? LabNameExist_ : LabPassJuge_;
        showMessage(label, refusal->text);
        return;
    }
    LabPassJuge_->hide();
    auto* next = new QVRegisterViewNext;
    next->SetRegisterNameAndPass(textName_->text(), textPass_->text());
    if (plat::NavigationController* nav = navigationController()) nav->push(next, true);
}

void QVRegisterView::textFieldDidEndEditing(int tag) {
    if (tag == 0) {
        const QString name = textName_->text();
        if (name.isEmpty()) {
            showMessage(LabNameExist_, "用户名不能为空");
            return;
        }
        LabNameExist_->hide();
        // One time-out at a time: checks that overlap share it, and the
        // first answer takes it.
        if (!timeout_ || timeout_->claimed()) {
            QPointer<QVRegisterView> self(this);
            timeout_ = plat::TimeoutRace::start(kUserExistsTimeout, [self] {
                if (self) self->JugeUserTimeOut();
            });
        }
        // The text is set before the query, so the answer only has to toggle visibility: visible
        // means the name is taken.
        LabNameExist_->setText("该用户名已存在,请重新输入");
        // Up until the answer or the time-out ends the check, or the screen
        // goes.
        timeout_->keep_until_claimed(showShade("正在验证用户名是否存在...", this));
        JugeUserExist(name);
        return;
    }
    // Password fields: nothing is judged until the repetition holds text.
    if (textPassAgain_->text().isEmpty()) return;
    if (textPass_->text() == textPassAgain_->text()) {
        // On a match the mismatch text is restored while the label is hidden, so a later mismatch
        // shows it rather than an earlier refusal's text.
        LabPassJuge_->setText("密码不一致,请重新输入");
        LabPassJuge_->hide();
    } else {
        // On a mismatch the label's current text is shown again, which may be a refusal left by
        // RegisterUserTonext; the mismatch text is used only when the label is empty.
        showMessage(LabPassJuge_, LabPassJuge_->text().isEmpty() ? "密码不一致,请重新输入"
                                                                 : LabPassJuge_->text());
    }
}

void QVRegisterView::JugeUserExist(const QString& name) {
    // The race is copied, so a later check that replaces timeout_ does not change which race this
    // query claims.
    std::shared_ptr<plat::TimeoutRace> race = timeout_;
    QPointer<QVRegisterView> self(this);
    // Everything the worker needs is turned into bytes here on the UI thread, so the worker never
    // reads widgets.
    const QByteArray host = oemServiceUrl().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray user = name.toUtf8();
    plat::run_in_background([race, self, host, port, user] {
        // A failed call leaves the flag false: the name reads as free.
        bool exists = false;
        sdk_account_user_exists(host.constData(), port, user.constData(), &exists);
        if (!race->claim()) return;  // the time-out already answered
        plat::post([self, exists] {
            if (!self) return;
            // The colour is red either way; only visibility carries the answer.
            self->LabNameExist_->setStyleSheet("color: #d0312d;");
            self->LabNameExist_->setVisible(exists);
        });
    });
}

void QVRegisterView::JugeUserTimeOut() {
    showMessage(LabNameExist_, "判断用户名超时");
}

}  // namespace qv::app
