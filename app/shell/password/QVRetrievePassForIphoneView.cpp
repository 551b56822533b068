/*
 * Resets the password with a text-message code, as the last step of phone recovery.
 * SetUsernameAndPhoneNumber must run before the action, because the request takes the name and
 * number from those members. RetrievePassAction checks the inputs locally, then starts a
 * TimeoutRace and runs the SDK reset in the background. The answer and the time-out compete to
 * claim the race, and an answer that arrives after the claim is dropped. Success shows a message
 * and ends the flow. Failure writes the result's text into labAlert_.
 */
#include "app/shell/password/QVRetrievePassForIphoneView.h"

#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"
#include "app/shell/password/recovery_rules.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {

QVRetrievePassForIphoneView::QVRetrievePassForIphoneView(QWidget* parent) : Screen(parent) {
    setObjectName("QVRetrievePassForIphoneView");
    setTitle("重置密码");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "重置密码", [this] { GobackTap(); });
    textPass_ = makeField(this, "textPass", "新密码", 1, true);
    textPassAgain_ = makeField(this, "textPassAgain", "确认新密码", 2, true);
    textCode_ = makeField(this, "textCode", "验证码", 3);
    labAlert_ = new QLabel(this);
    labAlert_->setObjectName("labAlert");
    labAlert_->setStyleSheet("color: #d0312d;");
    btnDone_ = new QPushButton("确定", this);
    btnDone_->setObjectName("btnDone");
    btnDone_->setMinimumHeight(40);
    connect(btnDone_, &QPushButton::clicked, this,
            &QVRetrievePassForIphoneView::RetrievePassAction);
    for (QWidget* w :
         std::initializer_list<QWidget*>{textPass_, textPassAgain_, textCode_, labAlert_, btnDone_})
        column->addWidget(w);
    column->addStretch(1);
}

void QVRetrievePassForIphoneView::SetUsernameAndPhoneNumber(const QString& name,
                                                            const QString& phone) {
    Username_ = name;
    MyPhoneNo_ = phone;
}

void QVRetrievePassForIphoneView::GobackTap() {
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

void QVRetrievePassForIphoneView::RetrievePassAction() {
    // A non-empty refusal stops the request before any time-out or shade is started.
    const QString refusal =
        checkRecoveryReset(textPass_->text(), textPassAgain_->text(), textCode_->text());
    if (!refusal.isEmpty()) {
        labAlert_->setText(refusal);
        return;
    }
    QPointer<QVRetrievePassForIphoneView> self(this);
    // The QPointer keeps the time-out callback from touching a destroyed screen.
    m_TimeOut_ = plat::TimeoutRace::start(kTimeout, [self] {
        if (self) self->JugeRetrievePassForIphoneTimeOut();
    });
    // Up until the answer or the time-out ends the request, or the screen
    // goes.
    m_TimeOut_->keep_until_claimed(showShade("正在处理...", this));
    // Everything the background closure needs is copied out here, so it never reads widgets or
    // members off the UI thread.
    std::shared_ptr<plat::TimeoutRace> race = m_TimeOut_;
    const QByteArray host = currentServerStr().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray user = Username_.toUtf8();
    const QByteArray password = textPass_->text().toUtf8();
    const QByteArray mobile = MyPhoneNo_.toUtf8();
    const QByteArray code = textCode_->text().toUtf8();
    plat::run_in_background([=] {
        const int result = sdk_account_reset_password_by_mobile(
            host.constData(), port, user.constData(), password.constData(), mobile.constData(),
            code.constData());
        // A false claim means the time-out already ended the race, so this late result is
        // discarded.
        if (!race->claim()) return;
        plat::post([self, result] {
            if (!self) return;
            // A non-zero result maps to text through recoveryResetText. The user stays here and
            // can try again.
            if (result != 0) {
                self->labAlert_->setText(recoveryResetText(result));
                return;
            }
            self->labAlert_->clear();
            showPostAlertMessage("修改密码成功");
            dismissFlow(self);
        });
    });
}

void QVRetrievePassForIphoneView::JugeRetrievePassForIphoneTimeOut() {
    labAlert_->setText("修改密码超时");
}

}  // namespace qv::app
