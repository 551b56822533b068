#pragma once
// Adding a camera by its serial number and key: the form checks the input,
// binds the camera under a 5-second time-out, names it and offers to add
// another or go back to the list.

#include "app/platform/screen.h"

class QLabel;
class QLineEdit;
class QPushButton;

class QVAddDevbySN : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVAddDevbySN(QWidget* parent = nullptr);

    void AddDevbySN();
    // How far the form is slid up (while the name is edited).
    int slideOffset() const { return slide_; }

    static constexpr std::chrono::seconds k_add_timeout{5};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showResult(bool ok);
    void slideFrame(bool up);

    QWidget* form_;
    QLineEdit* textSN_;
    QLineEdit* textKey_;
    QLineEdit* textName_;
    QLabel* alarmLabel_;
    QPushButton* btnAddDev_;
    int slide_ = 0;
};
