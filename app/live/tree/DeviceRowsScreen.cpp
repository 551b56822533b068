/*
 * Shows the controller's device rows as a list of cells under a search toolbar and turns clicks
 * and delete requests into controller actions; each change of the controller's state is followed
 * by reloadTable, which rebuilds every cell from rowCount and row. A search begins when the user
 * moves into or types in the field, runs on Return or 搜索, and ends with 取消. Deleting asks for
 * confirmation, then unbinds under a progress overlay.
 */
#include "DeviceRowsScreen.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "QVTheProjectCell.h"
#include "app/platform/background.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/platform/toast.h"
#include "app/shell/core/QVAppDelegate.h"
#include "player_hook.h"
#include "screen_links.h"
#include "tree_rows.h"

namespace qv::tree {
namespace {

// How long "删除成功" stays before the overlay goes.
constexpr std::chrono::seconds k_deleted_label_time{1};

}  // namespace

DeviceRowsScreen::DeviceRowsScreen(RowsMode mode, int64_t actor, QWidget* parent)
    : Screen(parent), controller_(mode, actor) {
    layout_ = new QVBoxLayout(this);
    toolbar_ = new QHBoxLayout;
    textSearch_ = new QLineEdit(this);
    textSearch_->setObjectName("textSearch");
    textSearch_->setPlaceholderText(QStringLiteral("搜索设备名称/SN"));
    // The filter sees the field's focus events, so eventFilter can tell a user's move into it from
    // focus handed over by the window.
    textSearch_->installEventFilter(this);
    btnSearch_ = new QPushButton(QStringLiteral("搜索"), this);
    btnSearch_->setObjectName("btnSearch");
    btnCancelSearch_ = new QPushButton(QStringLiteral("取消"), this);
    btnCancelSearch_->setObjectName("btnCancelSearch");
    // Its place is kept while it is hidden: the field and 搜索 never move
    // under the pointer when a search starts or ends.
    QSizePolicy keep = btnCancelSearch_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btnCancelSearch_->setSizePolicy(keep);
    btnCancelSearch_->hide();
    btnAddDev_ = new QPushButton(QStringLiteral("添加设备"), this);
    btnAddDev_->setObjectName("btnAddDev");
    btnAddDev_->setVisible(add_button_shown(actor));
    toolbar_->addWidget(textSearch_, 1);
    toolbar_->addWidget(btnSearch_);
    toolbar_->addWidget(btnCancelSearch_);
    toolbar_->addWidget(btnAddDev_);
    layout_->addLayout(toolbar_);
    table_ = new QListWidget(this);
    table_->setObjectName(mode == RowsMode::Tree ? "mytableView" : "deviceList");
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    layout_->addWidget(table_, 1);

    // Typing into a field that took the focus by itself starts the search.
    connect(textSearch_, &QLineEdit::textEdited, this, [this] {
        // Keystrokes while the controller is searching only edit the text; the rows change on
        // Return or 搜索.
        if (!controller_.searching()) startSearchField();
    });
    connect(textSearch_, &QLineEdit::returnPressed, this, [this] {
        runSearch();
        textSearch_->clearFocus();
    });
    connect(btnSearch_, &QPushButton::clicked, this, [this] {
        textSearch_->clearFocus();
        runSearch();
    });
    connect(btnCancelSearch_, &QPushButton::clicked, this, [this] { cancelSearch(); });
    connect(btnAddDev_, &QPushButton::clicked, this, [this] { openAddDeviceMenu(); });
    // A new sign-in replaced the session's tree, or a reload changed it.
    if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate())
        connect(d, &QVAppDelegate::collectionsRebuilt, this, &DeviceRowsScreen::collectionsChanged);
}

void DeviceRowsScreen::collectionsChanged() {
    // The controller rebuilds its rows from the new collections before the table is redrawn from
    // them; the other order would draw the old rows.
    controller_.rebuild();
    reloadTable();
}

// Receives the target and the unbind result once the overlay ends: 0 on success, -1 when the work
// never set it; this screen does nothing with them.
void DeviceRowsScreen::afterDelete(const DeleteTarget&, int) {}

DeviceRowsScreen::~DeviceRowsScreen() {
    alive_->store(false);
}

bool DeviceRowsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only the user's own move into the field starts a search: a pushed
    // screen hands the focus to its first field by itself, and the window
    // gives it back when it is activated again.
    if (watched == textSearch_ && event->type() == QEvent::FocusIn && !controller_.searching()) {
        // Focus given for other reasons, such as window activation, falls to default and leaves
        // the search untouched.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                startSearchField();
                break;
            default:
                break;
        }
    }
    return Screen::eventFilter(watched, event);
}

void DeviceRowsScreen::startSearchField() {
    controller_.beginSearch();
    btnCancelSearch_->show();
    reloadTable();
}

void DeviceRowsScreen::runSearch() {
    btnCancelSearch_->show();
    controller_.search(textSearch_->text());
    reloadTable();
}

void DeviceRowsScreen::cancelSearch() {
    // The field is cleared after the controller leaves search mode; clear() is not a user edit, so
    // textEdited does not fire and no new search starts.
    controller_.cancelSearch();
    textSearch_->clear();
    btnCancelSearch_->hide();
    // With the focus gone, only a new user move into the field starts a search again.
    textSearch_->clearFocus();
    reloadTable();
}

void DeviceRowsScreen::reloadTable() {
    // clear() deletes the items and their cells; each new cell captures its index i, valid only
    // until the next reload.
    table_->clear();
    const int n = controller_.rowCount();
    for (int i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem(table_);
        item->setSizeHint(QSize(0, QVTheProjectCell::k_row_height));
        auto* cell = new QVTheProjectCell(i, controller_.row(i), table_);
        connect(cell, &QPushButton::clicked, this, [this, i] { rowClicked(i); });
        connect(cell, &QVTheProjectCell::deleteRequested, this,
                [this](int r) { deleteRequested(r); });
        table_->setItemWidget(item, cell);
    }
}

qv::plat::NavigationController* DeviceRowsScreen::pushTarget() const {
    // Null when the screen is not inside a navigation controller; the callers then push nothing.
    return navigationController();
}

void DeviceRowsScreen::openAddDeviceMenu() {
    // No link installed, or a link that returns no menu, presents nothing.
    if (screen_links().addDeviceMenu)
        if (auto* menu = screen_links().addDeviceMenu()) present(menu, true);
}

void DeviceRowsScreen::rowClicked(int row) {
    if (controller_.searching()) textSearch_->clearFocus();
    runAction(controller_.select(row));
}

void DeviceRowsScreen::runAction(const RowAction& a) {
    using Kind = RowAction::Kind;
    switch (a.kind) {
        case Kind::None:
            return;
        case Kind::Fold:
            reloadTable();
            return;
        case Kind::Offline:
            qv::plat::show_toast(QStringLiteral("设备不在线"));
            return;
        case Kind::OpenGroup: {
            if (!screen_links().groupList || pushTarget() == nullptr) return;
            // The group's rows come from its own tree, whatever the session
            // holds now.
            const QVNodeRef& group = a.wrapper->node();
            // Tree mode takes the group's rows from SortArrayFromNode, any other mode from
            // SortArrayFromNodeSplit.
            const auto rows = controller_.mode() == RowsMode::Tree ? SortArrayFromNode(group)
                                                                   : SortArrayFromNodeSplit(group);
            if (auto* s = screen_links().groupList(deviceActor(), rows, group, a.withNode))
                pushTarget()->push(s, true);
            return;
        }
        case Kind::ChannelSheet: {
            QStringList names;
            for (const auto& c : a.sheet.channels) names << c.name;
            // The channel names become the sheet's buttons, with k_sheet_cancel placed by
            // SheetOrder::CancelLast; the index the sheet reports goes to chooseChannel as it is.
            const auto buttons =
                qv::plat::sheet_buttons(QString::fromUtf8(k_sheet_cancel), QString(), names,
                                        qv::plat::SheetOrder::CancelLast);
            // The sheet can outlive the screen; the guarded pointer turns a late answer into
            // nothing.
            QPointer<DeviceRowsScreen> self(this);
            qv::plat::show_action_sheet(this, a.sheet.title, buttons, 0, [self](int index) {
                // The chosen channel's action goes back through runAction, so each kind is handled
                // as for a row click.
                if (self) self->runAction(self->controller_.chooseChannel(index));
            });
            return;
        }
        case Kind::Player: {
            if (pushTarget() == nullptr) return;
            qv::live::PlayerRequest r;
            r.deviceActor = deviceActor();
            r.node = a.wrapper->node();
            r.channel = a.channel;
            r.devCurindex = a.devCurindex;
            pushTarget()->push(qv::live::make_player(r), true);
            return;
        }
    }
}

void DeviceRowsScreen::deleteRequested(int row) {
    // The node is taken now: rows may change while the alert is up.
    const auto target = controller_.deleteTarget(row);
    // A row without a deletable device gives no target and no alert.
    if (!target) return;
    QPointer<DeviceRowsScreen> self(this);
    qv::plat::AlertContent content;
    content.message = QStringLiteral("是否删除该设备?");
    content.cancel = QStringLiteral("取消");
    content.others = {QStringLiteral("确定")};
    qv::plat::show_alert(this, content, [self, t = *target](int index) {
        // Only index 1, the single 确定 button, goes on; any other answer, or a screen already gone,
        // ends here.
        if (index != 1 || !self) return;
        // -1 stands for an unbind that has not answered; the work and the completion both hold
        // this shared value.
        auto result = std::make_shared<int>(-1);
        qv::plat::ProgressHud::run(
            self, QStringLiteral("正在删除设备"),
            [t, result](const std::function<void(QString)>& relabel) {
                *result = tree_session().unbindDevice(t.id);
                // The session's tree is refreshed whatever the answer (the
                // platform may have unbound the camera even when the answer
                // was lost), also when this screen goes meanwhile; the rows
                // follow the new collections.
                qv::plat::run_in_background([] { tree_session().reconnectAndRebuild(); });
                // Only 0 counts as success: the overlay is relabelled 删除成功 and the work waits
                // k_deleted_label_time so the label stays readable before the overlay goes.
                if (*result == 0) {
                    relabel(QStringLiteral("删除成功"));
                    std::this_thread::sleep_for(k_deleted_label_time);
                }
            },
            [self, t, result] {
                // If the screen went while the overlay was up, the result is dropped; the tree
                // refresh started above still runs.
                if (self) self->afterDelete(t, *result);
            });
    });
}

}  // namespace qv::tree
