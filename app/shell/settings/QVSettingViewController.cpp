/*
 * Builds the settings detail screen: a three-row list (password change, alarm-message switch,
 * alarm sound) and a row that shows the pan-tilt-zoom speed, which horizontal swipes change. The
 * speed lives in user defaults under kPTZSpeedKey and is seeded with the default in viewDidLoad.
 * Swipes go through swipedSpeed, so the speed stays within 0 to 10. The switch writes the receive
 * flag of the signed-in notification profile to memory and to the notification file. A press and
 * its release are compared to recognise a swipe that began on the speed row.
 */
#include "app/shell/settings/QVSettingViewController.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/user_defaults.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/password/QVPasswordModidyController.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/settings/settings_rules.h"

namespace qv::app {
namespace {

// The horizontal distance in pixels between a press and its release that counts as a swipe.
constexpr int kSwipeDistance = 30;

}  // namespace

QVSettingViewController::QVSettingViewController(QWidget* parent) : Screen(parent) {
    setObjectName("QVSettingViewController");
    setTitle("设置");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    btnBack_ = addHeader(this, column, "设置", [this] { pushBack(); });

    table_ = new QListWidget(this);
    table_->setObjectName("settingListArr");
    // selectRow depends on this order: 0 is the password change, 1 the switch, 2 the alarm sound.
    const char* rows[] = {"修改密码", "信息接收开关", "个性推送铃音"};
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(table_);
        item->setSizeHint(QSize(0, 52));
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        auto* text = new QLabel(rows[i], cell);
        text->setProperty("tag", 99);
        layout->addWidget(text, 1);
        if (i == 1) {
            notifySwitch_ = new QCheckBox(cell);
            notifySwitch_->setObjectName("notifySwitch");
            layout->addWidget(notifySwitch_);
        } else {
            layout->addWidget(new QLabel("›", cell));
        }
        table_->setItemWidget(item, cell);
    }
    // Three 52-pixel rows plus 4, so the list neither scrolls nor stretches and the speed row sits
    // right below it.
    table_->setFixedHeight(3 * 52 + 4);
    connect(table_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        selectRow(table_->row(item));
        // The selection is cleared so a clicked row does not stay highlighted.
        table_->clearSelection();
    });
    column->addWidget(table_);

    speedRow_ = new QWidget(this);
    speedRow_->setObjectName("SpeedRegulateCell");
    speedRow_->setFixedHeight(120);
    auto* speedColumn = new QVBoxLayout(speedRow_);
    auto* speedText = new QLabel("云台速度调节", speedRow_);
    speedText->setProperty("tag", 99);
    volumeView_ = new QLabel(speedRow_);
    volumeView_->setObjectName("volumeView");
    sliderView_ = new QLabel(speedRow_);
    sliderView_->setObjectName("sliderView");
    speedColumn->addWidget(speedText);
    speedColumn->addWidget(volumeView_);
    speedColumn->addWidget(sliderView_);
    column->addWidget(speedRow_);
    column->addStretch(1);
}

void QVSettingViewController::viewDidLoad() {
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // The default 5 is written only when no value exists, so a stored speed, even 0, is kept.
    if (!defaults.has(kPTZSpeedKey)) defaults.set(kPTZSpeedKey, kPTZSpeedDefault);
    notifySwitch_->setChecked(QVAccountStore::receivesAlarms(notificationProfile()));
    // The signal is connected after setChecked, so setting the initial state does not write the
    // profile back.
    connect(notifySwitch_, &QCheckBox::toggled, this, &QVSettingViewController::configNotification);
    showSpeed(speed());
}

int QVSettingViewController::speed() const {
    return plat::UserDefaults::standard().value(kPTZSpeedKey).toInt();
}

void QVSettingViewController::showSpeed(int value) {
    volumeView_->setText(QString("速度 %1").arg(value));
    volumeView_->setProperty("image", QString("volume_up_%1.png").arg(value));
    // A bar of the speed, as the speed picture shows it.
    sliderView_->setText(QString(value, QChar(0x2588)) +
                         QString(kPTZSpeedMax - value, QChar(0x2591)));
}

void QVSettingViewController::swipeHandle(bool right) {
    const int before = speed();
    const int after = swipedSpeed(before, right);
    // At the ends (0 with a left swipe, 10 with a right one) nothing is written or redrawn.
    if (after == before) return;
    sliderView_->setProperty("image", QString(sliderImage(after)));
    plat::UserDefaults::standard().set(kPTZSpeedKey, after);
    showSpeed(after);
}

void QVSettingViewController::configNotification(bool on) {
    QStringList profile = notificationProfile();
    // Without a four-item profile (signed out) nothing is stored, though the checkbox still moves.
    // With the switch turned off, ["n","1","s","1"] becomes ["n","0","s","1"].
    if (profile.size() != 4) return;
    profile[1] = on ? "1" : "0";
    setNotificationProfile(profile);
    writeNotificationProfile(profile);
}

void QVSettingViewController::selectRow(int row) {
    plat::NavigationController* nav = navigationController();
    if (row == 0) {
        if (nav) nav->push(new QVPasswordModidyController, true);
        return;
    }
    // Row 1 holds the switch itself, so a click on that row does nothing here.
    if (row != 2) return;
    // While alarms are off the sound screen is refused with a message; the screen is built only
    // when the registry has an alarm-sound entry.
    if (!QVAccountStore::receivesAlarms(notificationProfile())) {
        showPostAlertMessage("请先打开推送");
        return;
    }
    // The alarm-sound screen, when the application has one.
    if (const auto choice = find_action(entry_name::alarm_sound); choice && nav)
        nav->push(choice->make(), true);
}

void QVSettingViewController::pushBack() {
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

void QVSettingViewController::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position().toPoint();
    Screen::mousePressEvent(event);
}

void QVSettingViewController::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only the press position is tested, so a swipe that starts on the speed row counts even when
    // it ends outside it. A press at x 100 released at x 135 gives dx 35 ≥ 30, a right swipe that
    // raises the speed by one.
    if (speedRow_->geometry().contains(pressAt_)) {
        const int dx = at.x() - pressAt_.x();
        if (std::abs(dx) >= kSwipeDistance) swipeHandle(dx > 0);
    }
    Screen::mouseReleaseEvent(event);
}

}  // namespace qv::app
