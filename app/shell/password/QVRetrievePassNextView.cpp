/*
 * Second recovery screen: shows where the mail or code was sent and runs a countdown before a
 * resend is allowed. The setters must run before viewDidLoad, which reads isPhone_ to choose the
 * texts. The countdown keeps a start time in m_pStartDate_ (-1 when stopped) and ticks every
 * kTick. Each tick measures the elapsed time from that start and enables resend once
 * countdownRemaining turns negative. Resend repeats the request the first screen chose and
 * restarts the countdown. Done either ends the flow (mail) or pushes the code-and-new-password
 * screen (phone).
 */
#include "app/shell/password/QVRetrievePassNextView.h"

#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/clock.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/ui_thread.h"
#include "app/shell/password/QVRetrievePassForIphoneView.h"
#include "app/shell/password/recovery_rules.h"
#include "app/shell/register/register_rules.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {
namespace {
constexpr std::chrono::seconds kTick{1};
}

QVRetrievePassNextView::QVRetrievePassNextView(QWidget* parent) : Screen(parent) {
    setObjectName("QVRetrievePassNextView");
    setTitle("找回密码");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "找回密码", [this] { BtnGoBackUp(); });
    labSuccess_ = new QLabel(this);
    labSuccess_->setObjectName("labSuccess");
    labTitelPhoneOrEmail_ = new QLabel("发送至:", this);
    labTitelPhoneOrEmail_->setObjectName("labTitelPhoneOrEmail");
    labPhoneOrEmail_ = new QLabel(this);
    labPhoneOrEmail_->setObjectName("labPhoneOrEmail");
    labelRemainTime_ = new QLabel(this);
    labelRemainTime_->setObjectName("labelRemainTime");
    btnResend_ = new QPushButton("重新发送", this);
    btnResend_->setObjectName("btnResend");
    connect(btnResend_, &QPushButton::clicked, this, &QVRetrievePassNextView::ResendInfo);
    btnDone_ = new QPushButton("完成", this);
    btnDone_->setObjectName("btnDone");
    btnDone_->setMinimumHeight(40);
    connect(btnDone_, &QPushButton::clicked, this, &QVRetrievePassNextView::ComeBackLoginView);
    for (QWidget* w :
         std::initializer_list<QWidget*>{labSuccess_, labTitelPhoneOrEmail_, labPhoneOrEmail_,
                                         labelRemainTime_, btnResend_, btnDone_})
        column->addWidget(w);
    column->addStretch(1);
}

void QVRetrievePassNextView::SetUsernameAndPhoneOrEmail(const QString& name,
                                                        const QString& contact) {
    Username_ = name;
    MyPhoneOrEmail_ = contact;
}

void QVRetrievePassNextView::setIsPhoneRetrievePass(bool phone) {
    isPhone_ = phone;
}

void QVRetrievePassNextView::viewDidLoad() {
    // Resend stays disabled until the first countdown runs out.
    btnResend_->setEnabled(false);
    if (isPhone_) {
        labSuccess_->setText("密码重置短信发送成功");
        btnDone_->setText("下一步");
    } else {
        labSuccess_->setText("密码重置邮件发送成功");
    }
    QPointer<QVRetrievePassNextView> self(this);
    // StartRemainTime runs later on the UI thread, after the current handling returns. The
    // QPointer skips it if the screen is gone by then.
    plat::post([self] {
        if (self) self->StartRemainTime();
    });
}

void QVRetrievePassNextView::viewWillAppear() {
    setNavigationBarHidden(true);
    // Reapplied on every appearance, so returning from the next screen still shows the phone
    // wording.
    if (isPhone_) btnDone_->setText("下一步");
}

void QVRetrievePassNextView::StartRemainTime() {
    labPhoneOrEmail_->setText(MyPhoneOrEmail_);
    // The start time is taken only when stopped (-1), and the timer is started only when inactive.
    // Repeated calls therefore never reset a countdown that is already running.
    if (m_pStartDate_.count() < 0) m_pStartDate_ = plat::clock().now();
    if (!my_Timer_.active()) my_Timer_.start(kTick, true, [this] { RemainTime(); });
}

void QVRetrievePassNextView::RemainTime() {
    // A result of 0 or more is shown as the remaining count. A negative result means the wait is
    // over.
    const int remaining = countdownRemaining((plat::clock().now() - m_pStartDate_).count());
    if (remaining >= 0) {
        labelRemainTime_->setText(QString::asprintf("%d", remaining));
        return;
    }
    stopCountdown();
    btnResend_->setEnabled(true);
}

void QVRetrievePassNextView::stopCountdown() {
    my_Timer_.stop();
    // -1 marks the countdown as stopped, so the next StartRemainTime takes a fresh start time.
    m_pStartDate_ = std::chrono::milliseconds(-1);
}

void QVRetrievePassNextView::ResendInfo() {
    // Disabled straight away, so a second tap cannot send again while this request is pending.
    // Only a failure re-enables it here.
    btnResend_->setEnabled(false);
    const bool phone = isPhone_;
    const QByteArray host = currentServerStr().toUtf8();
    const uint16_t port = platformPort();
    const QByteArray user = Username_.toUtf8();
    const QByteArray to = MyPhoneOrEmail_.toUtf8();
    QPointer<QVRetrievePassNextView> self(this);
    plat::run_in_background([self, phone, host, port, user, to] {
        // A phone contact asks for a new code, and a mail contact asks for a new reset mail.
        const int result = phone ? sdk_account_request_mobile_captcha(
                                       host.constData(), port, user.constData(), to.constData())
                                 : sdk_account_reset_password_by_email(
                                       host.constData(), port, user.constData(), to.constData());
        plat::post([self, phone, result] {
            if (!self) return;
            if (result == 0) {
                if (phone) self->labSuccess_->setText("密码重置短信发送成功");
                // Clears the label's style sheet before the countdown restarts. The countdown
                // starts fresh because stopCountdown reset the start time when the previous one
                // ended.
                self->labSuccess_->setStyleSheet({});
                self->StartRemainTime();
                return;
            }
            // The flag passed in is true for the mail route.
            showMessage(self->labSuccess_, recoveryResendText(result, !phone));
            self->btnResend_->setEnabled(true);
        });
    });
}

void QVRetrievePassNextView::ComeBackLoginView() {
    // The mail route has nothing further to do here, so it stops the timer and closes the whole
    // flow.
    if (!isPhone_) {
        stopCountdown();
        dismissFlow(this);
        return;
    }
    stopCountdown();
    // Resend is left enabled and the count shows 0, so coming back from the next screen allows an
    // immediate resend.
    btnResend_->setEnabled(true);
    labelRemainTime_->setText("0");
    auto* next = new QVRetrievePassForIphoneView;
    next->SetUsernameAndPhoneNumber(Username_, MyPhoneOrEmail_);
    if (plat::NavigationController* nav = navigationController()) nav->push(next, true);
}

void QVRetrievePassNextView::BtnGoBackUp() {
    // Stops the timer before leaving, so no tick fires for a screen that is off the stack.
    stopCountdown();
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

}  // namespace qv::app
