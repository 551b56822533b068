#pragma once
// The first screen of the sound-wave set-up: the Wi-Fi network's name
// (filled from the network the machine is on) and its password.

#include "app/platform/screen.h"

class QLineEdit;

class QVSetWifiInfoViewController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVSetWifiInfoViewController(QWidget* parent = nullptr);
    void nextStep();

private:
    QLineEdit* wifiName_;
    QLineEdit* wifiPassword_;
};

// The instructions screen: its start button opens the sound screen.
class QVMatchDeviceController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVMatchDeviceController(QByteArray wifiInfo, QWidget* parent = nullptr);
    const QByteArray& wifiInfo() const { return wifiInfo_; }

private:
    QByteArray wifiInfo_;
};
