#pragma once
// The settings tab: change password, about, and logout.
#include <QListWidget>
#include <QPushButton>

#include "app/platform/screen.h"

namespace qv::app {

class QVSettingController : public plat::Screen {
    Q_OBJECT
public:
    explicit QVSettingController(QWidget* parent = nullptr);

    void setDeviceActor(qint64 actor) { deviceActor_ = actor; }
    qint64 deviceActor() const { return deviceActor_; }
    void setPowerOfPedestrianCounting(bool power) { power_ = power; }
    bool powerOfPedestrianCounting() const { return power_; }

    void selectRow(int row);
    void logout();
    // The logout sheet's answer: index 0 is "确定".
    void actionSheetClicked(int index);

private:
    QListWidget* settingListTableView_;
    QPushButton* btnLogout_;
    qint64 deviceActor_ = 0;
    bool power_ = false;
};

}  // namespace qv::app
