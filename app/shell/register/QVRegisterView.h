#pragma once
// Registration, first screen: the user name and the password twice, checked
// before the second screen; leaving the name field asks the platform in the
// background whether the name is taken (5-second time-out).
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

class QVRegisterView : public plat::Screen {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kUserExistsTimeout{5};

    explicit QVRegisterView(QWidget* parent = nullptr);

    void RegisterUserTonext();
    void BtnGoBackUp();
    void backgroundTap();
    // The end of an edit of the field with that tag (0 name, 1, 2 passwords).
    void textFieldDidEndEditing(int tag);

protected:
    void viewWillAppear() override;

private:
    void JugeUserExist(const QString& name);
    void JugeUserTimeOut();

    QLineEdit* textName_;
    QLineEdit* textPass_;
    QLineEdit* textPassAgain_;
    QLabel* LabNameExist_;
    QLabel* LabPassJuge_;
    QPushButton* btnRegister_;
    QPushButton* btnBack_;
    std::shared_ptr<plat::TimeoutRace> timeout_;
};

}  // namespace qv::app
