/*
 * Declares the second registration screen. It receives the first screen's name and password
 * through SetRegisterNameAndPass and keeps them for the registration call. mode_ picks the e-mail
 * or mobile path, timeout_ holds the current request's race, and countdown_ drives the code
 * countdown.
 */
#pragma once
// Registration, second screen: by e-mail address, or by mobile number with a
// text-message code that may be requested again after a 60-second
// countdown. Requests time out after 7 seconds; a late answer is dropped.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <memory>

#include "app/platform/screen.h"
#include "app/platform/timer.h"

namespace qv::plat {
class TimeoutRace;
}

namespace qv::app {

class QVRegisterViewNext : public plat::Screen {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRequestTimeout{7};
    static constexpr std::chrono::seconds kCountdownTick{1};
    enum Mode { Email = 0, Phone = 1 };

    explicit QVRegisterViewNext(QWidget* parent = nullptr);

    // Must be called before registering; btnDoneRegister sends these values exactly as stored.
    void SetRegisterNameAndPass(const QString& name, const QString& password);
    void SelectEmailAction();
    void SelectPhoneAction();
    void GetCodeAction();
    void btnDoneRegister();
    void BtnGoBackUp();
    void textFieldDidEndEditing(int tag);
    Mode mode() const { return mode_; }
    bool countdownRunning() const { return countdown_.active(); }

protected:
    void viewWillAppear() override;

private:
    void SetEmailOrPhoneStyle(bool email);
    void GetCodeInMainThread();
    void cycleRemainTime();
    void stopCountdown();
    void JugeUserTimeOut();
    void startRequest(const QString& shadeText, std::function<int()> request,
                      std::function<void(int)> onResult);
    void showLabel(QLabel* label, const QString& text, bool red);

    QString RegisterName_;
    QString RegisterPass_;
    Mode mode_ = Email;
    QLineEdit* textFieldEmail_;
    QLineEdit* textFieldPhone_;
    QLineEdit* textFieldCode_;
    QPushButton* BtnselectEmail_;
    QPushButton* BtnselectPhone_;
    QPushButton* BtngetCode_;
    QLabel* labelEmail_;
    QLabel* labelPhone_;
    QLabel* labelCode_;
    QLabel* labelRemainTime_;
    QPushButton* btnRegister_;
    QPushButton* btnBack_;
    // Replaced by each startRequest; every worker keeps its own copy of the race it claims.
    std::shared_ptr<plat::TimeoutRace> timeout_;
    plat::Timer countdown_;
    // Set when a code request succeeds; it holds -1 until the first success.
    std::chrono::milliseconds countdownStart_{-1};
};

}  // namespace qv::app
