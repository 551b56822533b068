#pragma once
// Password recovery, first screen: the user name and an e-mail address or a
// mobile number. An e-mail address gets a reset mail, a mobile number a
// text-message code. The name check and the send share one 10-second
// time-out: the first answer takes it, a later one is dropped.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <memory>

#include "app/platform/screen.h"

namespace qv::plat {
class TimeoutRace;
}

namespace qv::app {

class QVRetrievePassView : public plat::Screen {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTimeout{10};

    explicit QVRetrievePassView(QWidget* parent = nullptr);

    void btnDoneRetrievePass();
    void BtnGoBackUp();
    void textFieldDidEndEditing(int tag);

protected:
    void viewWillAppear() override;

private:
    // Starts the time-out unless one is pending; the race the request uses.
    std::shared_ptr<plat::TimeoutRace> AddTimerInMainThread();
    void JugeUserTimeOut();
    // Runs request in the background under the screen's one time-out, with
    // the busy shade showing shadeText until the wait ends.
    void runRequest(const QString& shadeText, std::function<int()> request,
                    std::function<void(int)> onResult);

    QLineEdit* textName_;
    QLineEdit* textPhoneOrEmail_;
    QLabel* labUserExist_;
    QLabel* labEmaiOrPhone_;
    QPushButton* btnDone_;
    QPushButton* btnBack_;
    std::shared_ptr<plat::TimeoutRace> m_TimeOut_;
};

}  // namespace qv::app
