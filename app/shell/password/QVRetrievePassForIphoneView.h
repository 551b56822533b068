#pragma once
// Password recovery, third screen: the new password twice and the code from
// the text message; the reset times out after 5 seconds.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <memory>

#include "app/platform/screen.h"

namespace qv::plat {
class TimeoutRace;
}

namespace qv::app {

class QVRetrievePassForIphoneView : public plat::Screen {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTimeout{5};

    explicit QVRetrievePassForIphoneView(QWidget* parent = nullptr);

    void SetUsernameAndPhoneNumber(const QString& name, const QString& phone);
    void RetrievePassAction();
    void GobackTap();

private:
    void JugeRetrievePassForIphoneTimeOut();

    QString Username_;
    QString MyPhoneNo_;
    QLineEdit* textPass_;
    QLineEdit* textPassAgain_;
    QLineEdit* textCode_;
    QLabel* labAlert_;
    QPushButton* btnDone_;
    QPushButton* btnBack_;
    std::shared_ptr<plat::TimeoutRace> m_TimeOut_;
};

}  // namespace qv::app
