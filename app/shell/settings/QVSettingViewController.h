#pragma once
// The settings detail screen: change password, the switch for alarm
// messages, the alarm sound and the pan-tilt-zoom speed.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/platform/screen.h"

namespace qv::app {

class QVSettingViewController : public plat::Screen {
    Q_OBJECT
public:
    explicit QVSettingViewController(QWidget* parent = nullptr);

    void selectRow(int row);
    void configNotification(bool on);
    void swipeHandle(bool right);
    void pushBack();
    int speed() const;

protected:
    void viewDidLoad() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showSpeed(int speed);

    QListWidget* table_;
    QCheckBox* notifySwitch_;
    QLabel* volumeView_;
    QLabel* sliderView_;
    QWidget* speedRow_;
    QPushButton* btnBack_;
    QPoint pressAt_;
};

}  // namespace qv::app
