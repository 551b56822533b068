/*
 * Lists the cameras that answer the LAN search. The search starts in viewDidLoad, and its answers
 * arrive on the search thread in the shared Inbox. The callback holds the inbox only weakly, so
 * answers after the screen is gone are dropped. The first answer of a batch posts one takeInbox,
 * which moves the batch out under the lock and lists each answer on the UI thread. deviceByLAN_
 * holds every camera found, while resultsData_ holds only the rows the current filter shows. The
 * search is stopped once, on disappearing or else on destruction. At load time the file registers
 * the screen link, a menu entry and a demo step.
 */
#include "QVLANDeviceController.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/live/tree/player_hook.h"
#include "app/live/tree/screen_links.h"
#include "app/live/tree/tree_demo.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/ui_thread.h"
#include "lan_search_session.h"

using qv::lan::LanEntry;

namespace {

// Values in the order sn, ip, port, name, channel count, channel names; the player request's
// lanEntry and lanTotal both use it.
QStringList entry_values(const LanEntry& e) {
    return {e.sn, e.ip, e.port, e.name, QString::number(e.channelCount), e.channelNames};
}

}  // namespace

QVLANDeviceController::QVLANDeviceController(QWidget* parent) : Screen(parent) {
    setObjectName("QVLANDeviceController");
    setTitle(QStringLiteral("局域网设备"));
    auto* layout = new QVBoxLayout(this);
    searchBar_ = new QLineEdit(this);
    searchBar_->setObjectName("searchBar");
    searchBar_->setPlaceholderText(QStringLiteral("名称/sn号"));
    searchBar_->setStyleSheet("background: rgb(230, 230, 230);");
    tableView_ = new QListWidget(this);
    tableView_->setObjectName("tableView");
    layout->addWidget(searchBar_);
    layout->addWidget(tableView_, 1);
    // Every edit rebuilds the rows from the whole list.
    connect(searchBar_, &QLineEdit::textChanged, this, [this] { reload(); });
}

QVLANDeviceController::~QVLANDeviceController() {
    // stopped_ makes the stop go out once: when viewWillDisappear already stopped the search,
    // nothing is sent here.
    if (!stopped_) qv::lan::request_lan_search_stop();
}

void QVLANDeviceController::viewDidLoad() {
    QPointer<QVLANDeviceController> self(this);
    // The search callback may run after the screen is destroyed; a weak copy lets it find the
    // inbox gone.
    std::weak_ptr<Inbox> weak = inbox_;
    qv::lan::request_lan_search_start([self, weak](const LanEntry& e) {
        const auto inbox = weak.lock();
        if (!inbox) return;
        std::lock_guard lock(inbox->mutex);
        // A full inbox drops the answer without a trace.
        if (inbox->waiting.size() >= k_max_waiting_answers) return;
        inbox->waiting.push_back(e);
        // posted stays true until takeInbox clears it: three answers before the UI thread runs
        // make one post and one batch of three.
        if (inbox->posted) return;  // the batch on its way takes this one too
        inbox->posted = true;
        // The post checks the screen again, since it may be destroyed before the posted call runs.
        qv::plat::post([self] {
            if (self) self->takeInbox();
        });
    });
}

void QVLANDeviceController::viewWillDisappear() {
    // The list keeps what was found; the search does not start again.
    if (stopped_) return;
    stopped_ = true;
    qv::lan::request_lan_search_stop();
}

void QVLANDeviceController::takeInbox() {
    std::vector<LanEntry> batch;
    {
        std::lock_guard lock(inbox_->mutex);
        // Swapping leaves waiting empty, and the rows are added after the lock is released.
        batch.swap(inbox_->waiting);
        // posted is cleared under the same lock, so an answer arriving after this swap posts a new
        // batch.
        inbox_->posted = false;
    }
    for (const auto& e : batch) addDevToArray(e);
}

void QVLANDeviceController::addDevToArray(const LanEntry& entry) {
    qv::plat::assert_ui_thread("LAN list");
    // Only a new entry gets a row; addRow applies the filter itself.
    if (append(entry)) addRow(entry);
    std::printf("数组包含的数量: %lu\n", static_cast<unsigned long>(deviceByLAN_.size()));
}

bool QVLANDeviceController::append(const LanEntry& entry) {
    // Equality comes from LanEntry's own operator==, so a camera answering each round is listed
    // once.
    if (deviceByLAN_.size() >= k_max_lan_entries) return false;
    if (std::find(deviceByLAN_.begin(), deviceByLAN_.end(), entry) != deviceByLAN_.end())
        return false;
    deviceByLAN_.push_back(entry);
    return true;
}

void QVLANDeviceController::reload() {
    const QString filter = searchBar_->text();
    tableView_->clear();
    // Cleared together with the rows, so each row's index in resultsData_ matches its object name.
    resultsData_.clear();
    for (const auto& e :
         filter.isEmpty() ? deviceByLAN_ : qv::lan::filter_entries(deviceByLAN_, filter))
        addRow(e);
}

void QVLANDeviceController::addRow(const LanEntry& e) {
    const QString filter = searchBar_->text();
    // Filtering a one-entry list tells whether this entry matches the current text.
    if (!filter.isEmpty() && qv::lan::filter_entries({e}, filter).empty()) return;
    // The row's index is its position in resultsData_; it names the button lan_row_N.
    const size_t row = resultsData_.size();
    resultsData_.push_back(e);
    auto* item = new QListWidgetItem(tableView_);
    item->setSizeHint(QSize(0, 44));
    // A button draws its text as it is: a name from the network is never
    // read as markup.
    auto* b = new QPushButton(
        QString("%1  %2  %3:%4").arg(e.channelCount < 2 ? "●" : "▤", e.name, e.ip, e.port),
        tableView_);
    b->setObjectName(QString("lan_row_%1").arg(row));
    b->setFlat(true);
    b->setStyleSheet("text-align: left; padding-left: 8px;");
    // The entry is captured by value, so a click uses the entry as it was when the row was made.
    connect(b, &QPushButton::clicked, this, [this, e] { rowClicked(e); });
    tableView_->setItemWidget(item, b);
}

void QVLANDeviceController::rowClicked(const LanEntry& entry) {
    // Fewer than 2 channels, 0 included, opens channel 0 directly without a sheet.
    if (entry.channelCount < 2) {
        openPlayer(0, entry);
        return;
    }
    const QStringList titles = qv::lan::channel_titles(entry.channelNames);
    // pick_channel turns the sheet's index into a channel and entry; when it gives nothing, no
    // player opens.
    const auto buttons = qv::plat::sheet_buttons(QStringLiteral("取消"), QString(), titles,
                                                 qv::plat::SheetOrder::CancelFirst);
    QPointer<QVLANDeviceController> self(this);
    qv::plat::show_action_sheet(this, entry.name, buttons, 0, [self, entry](int index) {
        if (!self) return;
        if (const auto pick = qv::lan::pick_channel(entry, index))
            self->openPlayer(pick->channel, pick->entry);
    });
}

void QVLANDeviceController::openPlayer(int channel, const LanEntry& entry) {
    // Without a navigation to push onto, the click does nothing.
    if (navigationController() == nullptr) return;
    qv::live::PlayerRequest r;
    r.channel = channel;
    r.lanEntry = entry_values(entry);
    // lanTotal carries every camera found, not only the rows the filter shows.
    for (const auto& e : deviceByLAN_) r.lanTotal.push_back(entry_values(e));
    navigationController()->push(qv::live::make_player(r), true);
}

namespace {

// The cameras of a network answer one round of the search within moments of
// each other: this long without a new answer (well inside the search's
// five-second round, and slack for a loaded machine) ends the demo's wait
// for the rest.
constexpr qint64 k_demo_answers_quiet_ms = 2000;

const bool registered = [] {
    qv::tree::screen_links().lanList = [] { return new QVLANDeviceController; };
    // Reachable before sign-in as well: the list needs no platform session.
    qv::app::register_entry({.kind = qv::app::EntryKind::Action,
                             .order = 240,
                             .title = QStringLiteral("局域网设备"),
                             .object_name = qv::app::entry_name::lan_devices,
                             .make = [] { return new QVLANDeviceController; },
                             .needs_session = false});
    qv::app::register_demo_step(220, "lan-list", [](qv::app::DemoContext& c) {
        qv::tree::demo_back_to_tree(c);
        auto* lan = new QVLANDeviceController;
        c.nav->push(lan, false);
        // The first answer, then the rest of its round.
        if (!c.wait_until([lan] { return !lan->deviceByLAN().empty(); }, 0)) {
            c.note = QStringLiteral("no camera answered the search");
            return false;
        }
        // seen follows the list's size, and the quiet timer restarts whenever the size grows.
        size_t seen = 0;
        QElapsedTimer quiet;
        quiet.start();
        c.wait_until(
            [&] {
                if (lan->deviceByLAN().size() != seen) {
                    seen = lan->deviceByLAN().size();
                    quiet.restart();
                }
                // Answers at 0.1 s and 0.4 s end the wait near 2.4 s, after 2000 ms with no new
                // entry.
                return quiet.elapsed() >= k_demo_answers_quiet_ms;
            },
            0);
        QStringList names;
        for (const auto& e : lan->deviceByLAN()) names << e.name;
        c.note = QStringLiteral("%1 cameras found: %2")
                     .arg(lan->deviceByLAN().size())
                     .arg(names.join(QStringLiteral(", ")));
        // The step succeeds when the screen is still visible after the wait.
        return lan->isVisible();
    });
    return true;
}();

}  // namespace
