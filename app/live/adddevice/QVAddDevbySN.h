#pragma once
// Adding a camera by its serial number and key: the form checks the input,
// binds the camera under a 5-second time-out for the platform's answer,
// names it and offers to add another or go back to the list.

#include "app/platform/screen.h"

class QLabel;
class QLineEdit;
class QPushButton;

class QVAddDevbySN : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVAddDevbySN(QWidget* parent = nullptr);

    void AddDevbySN();

    // How long the platform may take to answer the bind.
    static constexpr std::chrono::seconds k_add_timeout{5};

private:
    void showResult(bool ok);

    QLineEdit* textSN_;
    QLineEdit* textKey_;
    QLineEdit* textName_;
    QLabel* alarmLabel_;
    QPushButton* btnAddDev_;
};
