/*
 * Builds the settings tab: a two-row list that pushes the password change screen (row 0) or the
 * about screen (row 1), and a logout button that asks for confirmation in an action sheet. A
 * confirmed logout clears the auto-login and auto-play flags, raises a busy shade, marks the
 * notification profile as signed out, and pops the navigation controller so that the login screen
 * ends the session. The device actor and pedestrian-counting values are only stored for callers.
 */
#include "app/shell/settings/QVSettingController.h"

#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/busy_cover.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/ui_thread.h"
#include "app/shell/password/QVPasswordModidyController.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/settings/QVAboutView.h"

namespace qv::app {

QVSettingController::QVSettingController(QWidget* parent) : Screen(parent) {
    setObjectName("QVSettingController");
    setTitle("设置");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    settingListTableView_ = new QListWidget(this);
    settingListTableView_->setObjectName("settingListTableView");
    for (const char* text : {"修改密码", "关于"}) {
        auto* item = new QListWidgetItem(text, settingListTableView_);
        item->setSizeHint(QSize(0, 48));
    }
    connect(settingListTableView_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectRow(settingListTableView_->row(item)); });
    column->addWidget(settingListTableView_, 1);
    btnLogout_ = new QPushButton("注销", this);
    btnLogout_->setObjectName("btnLogout");
    btnLogout_->setMinimumHeight(40);
    btnLogout_->setStyleSheet("background: #d0312d; color: white;");
    connect(btnLogout_, &QPushButton::clicked, this, &QVSettingController::logout);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 0);
    row->addWidget(btnLogout_);
    column->addLayout(row);
}

void QVSettingController::selectRow(int row) {
    plat::NavigationController* nav = navigationController();
    if (!nav) return;
    // The row indexes follow the order in which the constructor adds the items; any other row, or
    // no navigation controller, does nothing.
    if (row == 0) nav->push(new QVPasswordModidyController, true);
    if (row == 1) nav->push(new QVAboutView, true);
}

void QVSettingController::logout() {
    plat::show_action_sheet(this, "确认注销?",
                            plat::sheet_buttons("取消", "确定", {}, plat::SheetOrder::CancelLast),
                            0, [self = QPointer<QVSettingController>(this)](int index) {
                                // The QPointer drops an answer that arrives after this screen has
                                // been destroyed.
                                if (self) self->actionSheetClicked(index);
                            });
}

void QVSettingController::actionSheetClicked(int index) {
    // Only "确定" (index 0) logs out; any other index does nothing.
    if (index != 0) return;
    clearAutoLoginAndPlay();
    QPointer<QVSettingController> self(this);
    // Up until the sign-out below has run, or the screen goes.
    std::shared_ptr<plat::BusyHold> busy = showShade("正在注销...", this);
    // The profile change and the pop run later, on the UI thread, after a hop through a background
    // task, not inside the sheet's callback; self is checked again because the screen may be gone
    // by then.
    plat::run_in_background([self, busy] {
        plat::post([self, busy] {
            QStringList profile = notificationProfile();
            // Only a full four-item profile is changed: item 3, the signed-in flag, becomes "0" in
            // memory and in the notification file. An empty profile (before a login) is left
            // alone.
            if (profile.size() == 4) {
                profile[3] = "0";
                setNotificationProfile(profile);
                writeNotificationProfile(profile);
            }
            // The tab bar leaves; the login screen ends the session.
            if (self)
                if (plat::NavigationController* nav = self->navigationController()) nav->pop(true);
            // Both lambdas hold busy, so the shade stays up until end() here; showShade gives null
            // when there is no delegate, hence the check.
            if (busy) busy->end();
        });
    });
}

}  // namespace qv::app
