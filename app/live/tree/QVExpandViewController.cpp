#include "QVExpandViewController.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/timeout_race.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/core/session_call.h"
#include "autoplay_place.h"
#include "player_hook.h"
#include "screen_links.h"
#include "tree_demo.h"
#include "tree_session.h"

using namespace qv::tree;

namespace {

// The auto-play of an alarm's camera waits for the screen to settle.
constexpr std::chrono::milliseconds k_autoplay_delay{500};

}  // namespace

QVExpandViewController::QVExpandViewController(int64_t actor, QWidget* parent)
    : DeviceRowsScreen(RowsMode::Tree, actor, parent) {
    setObjectName("QVExpandViewController");
    setTitle(QStringLiteral("设备列表"));
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName("btnRefresh");
    auto* lan = new QPushButton(QStringLiteral("局域网"), this);
    lan->setObjectName("btnLan");
    toolbar_->addWidget(refresh);
    toolbar_->addWidget(lan);
    connect(refresh, &QPushButton::clicked, this, [this] { QVreloadTableViewDataSource(); });
    connect(lan, &QPushButton::clicked, this, [this] {
        if (screen_links().lanList && pushTarget())
            if (auto* s = screen_links().lanList()) pushTarget()->push(s, true);
    });
    RefreshExpandDisplayArray();
}

void QVExpandViewController::viewDidLoad() {
    markMessageBar();
}

void QVExpandViewController::viewWillAppear() {
    QPointer<QVExpandViewController> self(this);
    qv::plat::post_after(k_autoplay_delay, [self] {
        if (self) self->AutoPlayInterface();
    });
}

void QVExpandViewController::RefreshExpandDisplayArray() {
    controller().rebuild();
    reloadTable();
}

void QVExpandViewController::collectionsChanged() {
    // The answer of a refresh that timed out changes nothing on screen.
    if (lateRefreshes_ > 0) return;
    RefreshExpandDisplayArray();
}

void QVExpandViewController::markMessageBar() {
    const sdk_server_handle server = tree_session().server();
    QPointer<QVExpandViewController> self(this);
    qv::plat::run_in_background([server, self] {
        // On the application's session when there is one, which a lost
        // session is signed in again for once.
        const int count = qv::app::call_on_session(
            qv::app::app_session(), server,
            [](sdk_server_handle s) {
                int unread = 0;
                return sdk_server_get_unread_alarm_count(s, &unread) == 0 ? unread : -1;
            },
            [](int unread) { return unread < 0; });
        if (count <= 0) return;
        qv::plat::post([self] {
            if (!self) return;
            // Unread alarms set the application's one badge, which the tab
            // bar shows; a screen outside the application marks its own bar.
            if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate()) {
                d->setApplicationIconBadgeNumber(1);
                return;
            }
            for (QWidget* w = self->parentWidget(); w != nullptr; w = w->parentWidget())
                if (auto* tabs = qobject_cast<qv::plat::TabBarController*>(w)) {
                    if (tabs->count() > 1) tabs->setBadge(1, QString(""));
                    return;
                }
        });
    });
}

void QVExpandViewController::AutoPlayInterface() {
    const auto sn = tree_session().takeAutoPlay();
    if (!sn) return;
    const QVTreePtr tree = tree_session().tree();
    sdk_node_handle node = nullptr;
    sdk_tree_find_by_sn(handle_of(tree), sn->toUtf8().constData(), &node);
    if (node == nullptr) {
        qv::plat::show_toast(QStringLiteral("推送报警设备不在此账号下"));
        return;
    }
    if (pushTarget() == nullptr) return;
    // Where a tapped row would start its player, so that swiping goes on
    // from this camera.
    const PlayerPlace place = autoplay_place(node);
    qv::live::PlayerRequest r;
    r.deviceActor = deviceActor();
    r.node = {tree, node};
    r.channel = place.channel;
    r.devCurindex = place.devCurindex;
    pushTarget()->push(qv::live::make_player(r), true);
}

void QVExpandViewController::QVreloadTableViewDataSource() {
    if (reloading_) return;
    reloading_ = true;
    qv::plat::ProgressHud::showOn(this, QStringLiteral("正在刷新设备列表..."));
    QPointer<QVExpandViewController> self(this);
    auto race = qv::plat::TimeoutRace::start(k_refresh_timeout, [self] {
        if (self) self->refreshTimedOut();
    });
    refreshRace_ = race;
    qv::plat::run_in_background([self, race] {
        tree_session().reconnectAndRebuild();
        if (!race->claim()) {
            // The time-out came first: the screen is left alone. Posted
            // after the replacement this re-login announced, so that one is
            // still the late one's when it arrives.
            qv::plat::post([self] {
                if (self) --self->lateRefreshes_;
            });
            return;
        }
        qv::plat::post([self] {
            if (self) self->doneLoading();
        });
    });
}

void QVExpandViewController::doneLoading() {
    reloading_ = false;
    refreshRace_.reset();
    qv::plat::ProgressHud::hide_all(this);
    RefreshExpandDisplayArray();
}

void QVExpandViewController::refreshTimedOut() {
    ++lateRefreshes_;
    reloading_ = false;
    refreshRace_.reset();
    qv::plat::ProgressHud::hide_all(this);
    reloadTable();
    qv::plat::show_toast(QStringLiteral("刷新设备列表超时"));
}

namespace {

const bool registered = [] {
    qv::app::register_entry(
        {.kind = qv::app::EntryKind::Tab,
         .order = 10,
         .title = QStringLiteral("设备"),
         .object_name = "tab_devices",
         .tag = qv::app::tab_tag::devices,  // the alarm alert's 查看 selects it
         .make = [] { return new QVExpandViewController(tree_session().deviceActor()); }});
    qv::app::register_demo_step(200, "device-tree", [](qv::app::DemoContext& c) {
        QVExpandViewController* tree = demo_tree_screen(c);
        if (tree == nullptr) return false;
        tree->RefreshExpandDisplayArray();
        const bool ready = c.wait_until([tree] { return tree->controller().rowCount() > 0; }, 0);
        c.note = QStringLiteral("%1 rows, groups folded").arg(tree->controller().rowCount());
        return ready;
    });
    qv::app::register_demo_step(205, "device-tree-unfolded", [](qv::app::DemoContext& c) {
        QVExpandViewController* tree = demo_tree_screen(c);
        if (tree == nullptr) return false;
        auto& rows = tree->controller();
        const int folded = rows.rowCount();
        // Every top group unfolded (children follow their group, so the walk
        // goes on past them).
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.row(i).isGroup && rows.row(i).level == 1 && !rows.row(i).expanded)
                rows.toggle(i);
        tree->reloadTable();
        bool unfolded = rows.rowCount() > folded;
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.row(i).isGroup && rows.row(i).level == 1 && !rows.row(i).expanded)
                unfolded = false;
        c.note = QStringLiteral("%1 rows with every group unfolded").arg(rows.rowCount());
        return unfolded && tree->isVisible();
    });
    return true;
}();

}  // namespace
