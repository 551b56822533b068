#pragma once
// Password recovery, second screen: where the mail or the code went, and a
// resend after a 60-second countdown. For a mobile number it leads on to
// the new password.
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "app/platform/screen.h"
#include "app/platform/timer.h"

namespace qv::app {

class QVRetrievePassNextView : public plat::Screen {
    Q_OBJECT
public:
    explicit QVRetrievePassNextView(QWidget* parent = nullptr);

    void SetUsernameAndPhoneOrEmail(const QString& name, const QString& contact);
    bool isPhoneRetrievePass() const { return isPhone_; }
    void setIsPhoneRetrievePass(bool phone);

    void StartRemainTime();
    void ResendInfo();
    void ComeBackLoginView();
    void BtnGoBackUp();
    bool countdownRunning() const { return my_Timer_.active(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void RemainTime();
    void stopCountdown();

    QString Username_;
    QString MyPhoneOrEmail_;
    bool isPhone_ = false;
    QLabel* labPhoneOrEmail_;
    QLabel* labTitelPhoneOrEmail_;
    QLabel* labelRemainTime_;
    QLabel* labSuccess_;
    QPushButton* btnDone_;
    QPushButton* btnResend_;
    QPushButton* btnBack_;
    plat::Timer my_Timer_;
    std::chrono::milliseconds m_pStartDate_{-1};
};

}  // namespace qv::app
