/*
 * Drives the two-tab notification screen. The tabs switch which list and controls are visible.
 * Each list's fetch copies the session, the handle and the page on the UI thread, runs the
 * blocking SDK calls through off_ui, and applies its answer only if its ticket is still the
 * newest. An alarm answer also carries the unread count, which applyUnread turns into the counter,
 * the tab badge and the flag button. Marking read changes alarms_ first, redraws the rows in
 * place, then tells the server and asks for the count again.
 */
#include "app/records/alarms/QVNotificationViewController.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/picture_viewer.h"
#include "app/platform/progress_hud.h"
#include "app/platform/remote_image.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"
#include "app/records/alarms/QVAlertInfoTableViewCell.h"
#include "app/records/alarms/alarm_page.h"
#include "app/records/alarms/system_message_request.h"
#include "app/shell/core/session_call.h"
#include "sdk/sdk_platform.h"

namespace qv::app {

// The full-screen picture lies over the whole window: it goes with the
// screen it was opened from.
void QVNotificationViewController::viewDidDisappear() {
    // viewer_ is a QPointer, so a viewer that is already closed reads as null and is skipped.
    if (viewer_) viewer_->dismiss();
}

namespace {

using Self = QPointer<QVNotificationViewController>;

// The unread count was not asked (the page failed): the counter keeps what
// it showed.
constexpr int k_unread_unknown = -2;

// Runs work in the background and then done on the UI thread while the
// screen lives.
template <class Work, class Done>
void off_ui(QVNotificationViewController* screen, int& busy, Work work, Done done) {
    // busy is raised on the UI thread before the work starts and lowered in the posted callback,
    // so busy() stays above zero until every answer, stale or not, has come back.
    ++busy;
    Self self(screen);
    // The counter points into the screen. It is dereferenced only after the QPointer check below,
    // so a screen destroyed during the work is never touched.
    int* counter = &busy;
    qv::plat::run_in_background(
        [self, counter, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            qv::plat::post(
                [self, counter, done = std::move(done), result = std::move(result)]() mutable {
                    if (!self) return;
                    // It is lowered before done runs, so a done that returns early for a
                    // superseded ticket still counts as finished.
                    --*counter;
                    done(std::move(result));
                });
        });
}

}  // namespace

QVNotificationViewController::QVNotificationViewController(QWidget* parent)
    : Screen(parent), placeholder_(qv::plat::remote_image_placeholder()) {
    setTitle(QStringLiteral("消息"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QHBoxLayout;
    tab_alarm_ = new QPushButton(QStringLiteral("报警消息"), this);
    tab_alarm_->setObjectName("btnAlarmNoti");
    tab_system_ = new QPushButton(QStringLiteral("系统消息"), this);
    tab_system_->setObjectName("btnSystemNoti");
    counter_ = new QPushButton(this);
    counter_->setObjectName("btnAlertCount");
    counter_->setStyleSheet(QStringLiteral("background:#d33;color:white;border-radius:9px"));
    counter_->setFixedSize(40, 20);
    counter_->hide();
    tabs->addWidget(tab_alarm_);
    tabs->addWidget(counter_);
    tabs->addWidget(tab_system_);
    layout->addLayout(tabs);
    connect(tab_alarm_, &QPushButton::clicked, this, [this] { btnAlarmInfoSelected(); });
    connect(tab_system_, &QPushButton::clicked, this, [this] { btnSystemInfoSelected(); });

    alarm_side_ = new QWidget(this);
    alarm_side_->setObjectName("alarmTableViewBgView");
    auto* alarm_layout = new QVBoxLayout(alarm_side_);
    auto* alarm_bar = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("刷新"), alarm_side_);
    refresh->setObjectName("alarmRefreshHeader");
    flag_ = new QPushButton(QStringLiteral("全部标为已读"), alarm_side_);
    flag_->setObjectName("flagButton");
    flag_->hide();
    alarm_bar->addWidget(refresh);
    alarm_bar->addStretch();
    alarm_bar->addWidget(flag_);
    alarm_layout->addLayout(alarm_bar);
    alarm_table_ = new QListWidget(alarm_side_);
    alarm_table_->setObjectName("alarmInfoTableView");
    alarm_layout->addWidget(alarm_table_);
    auto* more = new QPushButton(QStringLiteral("加载更多"), alarm_side_);
    more->setObjectName("alarmRefreshFooter");
    alarm_layout->addWidget(more);
    layout->addWidget(alarm_side_);
    connect(refresh, &QPushButton::clicked, this, [this] { alarmPullDown(); });
    connect(more, &QPushButton::clicked, this, [this] { alarmPullUp(); });
    connect(flag_, &QPushButton::clicked, this, [this] { alreadyMarkAllNoti(); });
    connect(alarm_table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { HandleAlertInfoRead(alarm_table_->row(i)); });

    system_table_ = new QListWidget(this);
    system_table_->setObjectName("systemInfoTableView");
    auto* sys_refresh = new QPushButton(QStringLiteral("刷新"), this);
    sys_refresh->setObjectName("systemRefreshHeader");
    auto* sys_more = new QPushButton(QStringLiteral("加载更多"), this);
    sys_more->setObjectName("systemRefreshFooter");
    layout->addWidget(sys_refresh);
    layout->addWidget(system_table_);
    layout->addWidget(sys_more);
    connect(sys_refresh, &QPushButton::clicked, this, [this] { systemPullDown(); });
    // While a list's fetch runs, its refresh and load-more wait for it.
    alarm_fetch_.disable_while_running({refresh, more});
    system_fetch_.disable_while_running({sys_refresh, sys_more});
    connect(sys_more, &QPushButton::clicked, this, [this] { systemPullUp(); });
    // The system side's controls follow the table's visibility.
    for (QWidget* w : {static_cast<QWidget*>(sys_refresh), static_cast<QWidget*>(sys_more)})
        w->setProperty("systemSide", true);
}

void QVNotificationViewController::viewDidLoad() {
    // The alarm side is shown first, and both lists start loading at once.
    showAlarmSide(true);
    window_ = alarm_window(QDateTime::currentDateTime());
    initAlarmInfo(true);
    initSystemInfo();
}

void QVNotificationViewController::showAlarmSide(bool alarms) {
    tab_alarm_->setEnabled(!alarms);
    tab_system_->setEnabled(alarms);
    alarm_side_->setVisible(alarms);
    system_table_->setVisible(!alarms);
    // The system refresh and load-more buttons sit in the main layout, not in a container of their
    // own, so they are found through the systemSide property set in the constructor.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("systemSide").toBool()) w->setVisible(!alarms);
}

void QVNotificationViewController::btnAlarmInfoSelected() {
    showAlarmSide(true);
    window_ = alarm_window(QDateTime::currentDateTime());
    initAlarmInfo(true);
}

void QVNotificationViewController::btnSystemInfoSelected() {
    showAlarmSide(false);
    initSystemInfo();
}

void QVNotificationViewController::initAlarmInfo(bool overlay) {
    fetchAlarms(true, overlay);
}

// A fresh load asks for page 1 and replaces the list once it has come; a
// next page is appended. What was shown stays until an answer replaces it,
// and only the newest request's answer is shown.
void QVNotificationViewController::fetchAlarms(bool fresh, bool overlay) {
    // deviceActor must carry the alarm-history bit. Without it no request is made and the list
    // keeps what it had.
    if (!may_see_alarms(deviceActor)) {
        qv::plat::show_toast(QStringLiteral("无权限查看报警"));
        return;
    }
    // A load-more is dropped while an alarm fetch runs. A fresh load always starts, and its newer
    // ticket makes the running fetch's answer be ignored.
    if (!fresh && alarm_fetch_.running()) return;
    // The session, handle, window and page are copied here because the work lambda runs on another
    // thread and must not read the screen's members.
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    const AlarmWindow w = window_;
    // alarm_page_ holds the next page to ask for: after page 1 arrives it is 2, so a pull-up asks
    // for page 2.
    const int page = fresh ? 1 : static_cast<int>(alarm_page_);
    const qv::plat::LatestRequest::Ticket ticket = alarm_fetch_.start();
    QPointer<qv::plat::ProgressHud> hud;
    if (overlay)
        hud = qv::plat::ProgressHud::showOn(alarm_side_, QStringLiteral("正在获取报警信息"));
    off_ui(
        this, busy_,
        [session_object, fixed, w, page] {
            auto rows = call_on_session(
                session_object, fixed,
                [&](sdk_server_handle s) {
                    return fetch_alarm_page(s, w.start, w.end, page, QDate::currentDate());
                },
                [](const auto& got) { return !got.has_value(); });
            // On the handle the page came from (a re-established one after
            // a lost session); a page that failed even then asks no more.
            const sdk_server_handle now = session_object ? session_object->server() : fixed;
            // The unread count is asked only after a page succeeded. A failed page leaves
            // k_unread_unknown, so a failure does not clear the counter. A count that itself fails
            // comes back as -1 and is applied, which hides the counter.
            const int unread = rows ? fetch_unread_count(now) : k_unread_unknown;
            return std::make_pair(std::move(rows), unread);
        },
        [this, hud, ticket, fresh,
         page](std::pair<std::optional<std::vector<QVAlarmInfo>>, int> got) {
            // The progress overlay is closed for every answer, including a superseded one. The
            // QPointer skips an overlay that is already gone.
            if (hud) hud->finish();
            if (!alarm_fetch_.finish(ticket)) return;  // a newer request answers instead
            if (got.second != k_unread_unknown) applyUnread(got.second);
            if (!got.first) {
                qv::plat::show_toast(QString::fromUtf8(k_alarm_fetch_failed));
                return;
            }
            // The list is cleared only now, when the answer is in, so the old rows stay on screen
            // for the whole request.
            if (fresh) alarms_.clear();
            for (auto& r : *got.first) alarms_.push_back(std::move(r));
            alarm_page_ = page + 1;  // advances whether the page brought rows or not
            showAlarmRows();
        });
}

void QVNotificationViewController::alarmPullDown() {
    window_ = alarm_window(QDateTime::currentDateTime());
    initAlarmInfo(false);
}

void QVNotificationViewController::alarmPullUp() {
    // With 19 alarms held, pull_up_fetches(19, 20) is false and nothing is asked. From 20 alarms
    // on, the next page is requested.
    if (!pull_up_fetches(alarms_.size(), k_alarm_page_rows)) return;
    fetchAlarms(false, false);
}

void QVNotificationViewController::initSystemInfo() {
    fetchSystemPage(true);
}

void QVNotificationViewController::fetchSystemPage(bool fresh) {
    if (!fresh && system_fetch_.running()) return;
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    const int64_t page = fresh ? 1 : system_page_;
    const qv::plat::LatestRequest::Ticket ticket = system_fetch_.start();
    off_ui(
        this, busy_,
        [session_object, fixed, page] {
            return call_on_session(
                session_object, fixed,
                [&](sdk_server_handle s) {
                    return fetch_system_messages(s, page, QDate::currentDate());
                },
                [](const auto& got) { return !got.has_value(); });
        },
        [this, ticket, fresh, page](std::optional<std::vector<QVSystemInfo>> got) {
            if (!system_fetch_.finish(ticket)) return;
            if (!got) {
                qv::plat::show_toast(QString::fromUtf8(k_message_fetch_failed));
                return;
            }
            if (fresh) messages_.clear();
            for (auto& m : *got) messages_.push_back(std::move(m));
            // Unlike the alarm side, a system page brings no unread count and shows no overlay.
            system_page_ = page + 1;
            showMessageRows();
        });
}

void QVNotificationViewController::systemPullDown() {
    initSystemInfo();
}

void QVNotificationViewController::systemPullUp() {
    if (!pull_up_fetches(messages_.size(), k_message_page_rows)) return;
    fetchSystemPage(false);
}

void QVNotificationViewController::setAlarmCount() {
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    off_ui(
        this, busy_,
        [session_object, fixed] {
            // A negative count, which fetch_unread_count returns on failure, is the result treated
            // as failed.
            return call_on_session(session_object, fixed, &fetch_unread_count,
                                   [](int count) { return count < 0; });
        },
        [this](int count) { applyUnread(count); });
}

// Every count is applied, -1 included. unread_display turns anything below 1 into a hidden
// counter, a cleared badge and a hidden flag, and turns 150 into the text 99+.
void QVNotificationViewController::applyUnread(int count) {
    const UnreadDisplay d = unread_display(count);
    counter_->setVisible(d.counter_visible);
    counter_->setText(d.counter_text);
    if (badge) badge(d.badge_set);
    flag_->setVisible(d.flag_shown);
}

void QVNotificationViewController::HandleAlertInfoRead(int row) {
    if (row < 0 || row >= static_cast<int>(alarms_.size())) return;
    QVAlarmInfo& a = alarms_[static_cast<std::size_t>(row)];
    // Only an unread alarm is set to 2; any nonzero state from the server is kept as it is.
    if (a.is_read == 0) a.is_read = k_alarm_marked_read;
    showAlarmRow(row);
    // The count is asked at once, and again after the server confirms the mark, because the first
    // answer may come back before the mark has been applied.
    setAlarmCount();
    markOnServer(a.alert_id);  // sent even for an alarm already read
}

void QVNotificationViewController::openAlarmPicture(int row, const QImage& current) {
    if (row < 0 || row >= static_cast<int>(alarms_.size())) return;
    // The viewer starts from the image the row already shows and is given the full picture's URL.
    // viewer_ reads null once the viewer is gone.
    viewer_ = qv::plat::PictureViewer::open(qv::plat::cover_host(this), current,
                                            alarms_[static_cast<std::size_t>(row)].alarmImageUrl);
    // Opening a picture marks its alarm read.
    HandleAlertInfoRead(row);
}

void QVNotificationViewController::markOnServer(const QString& alert_id) {
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    // With no handle at all, neither the session's nor server, the mark is not sent.
    if (!(session_object ? session_object->server() : fixed)) return;
    // The bytes are captured by value, so the background call does not depend on alarms_ staying
    // unchanged while it runs.
    const QByteArray id = alert_id.toUtf8();
    off_ui(
        this, busy_,
        [session_object, fixed, id] {
            return call_on_session(
                session_object, fixed,
                [&](sdk_server_handle s) { return sdk_server_mark_alarm_read(s, id.constData()); },
                [](int code) { return code != 0; });
        },
        [this](int code) {
            // Only a successful mark refreshes the count. After a failed one, the row still shows
            // as read on screen.
            if (code == 0) setAlarmCount();
        });
}

void QVNotificationViewController::alreadyMarkAllNoti() {
    // All loaded rows are marked locally before the server answers; rows not yet loaded are not
    // touched here.
    for (auto& a : alarms_) a.is_read = k_alarm_marked_read;
    showAlarmRows();
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    off_ui(
        this, busy_,
        [session_object, fixed] {
            return call_on_session(session_object, fixed, &sdk_server_mark_all_alarms_read,
                                   [](int code) { return code != 0; });
        },
        [this](int code) {
            if (code == 0) setAlarmCount();
        });
    // The count is asked immediately, alongside the one that follows a successful mark-all.
    setAlarmCount();
}

// The list follows alarms_ row by row: a row that stays keeps its cell,
// filled again (what did not change stays, its picture included), a new row
// is appended and a row past the end goes. Nothing is rebuilt, so paging,
// marking and reloading keep the list where the user scrolled it.
void QVNotificationViewController::showAlarmRows() {
    const int rows = static_cast<int>(alarms_.size());
    while (alarm_table_->count() > rows) delete alarm_table_->takeItem(alarm_table_->count() - 1);
    for (int row = 0; row < rows; ++row) {
        if (row < alarm_table_->count()) {
            showAlarmRow(row);
            continue;
        }
        auto* item = new QListWidgetItem(alarm_table_);
        item->setSizeHint(QSize(0, 130));
        // The cell gets no parent here; setItemWidget places it in the list, which then owns it.
        auto* cell = new QVAlertInfoTableViewCell(row);
        Self self(this);
        // The handler holds a QPointer, so a tap after the screen is gone does nothing. Rows are
        // only appended or trimmed, so the cell's row still points at its alarm.
        cell->onPictureTap = [self](int tapped, const QImage& current) {
            if (self) self->openAlarmPicture(tapped, current);
        };
        alarm_table_->setItemWidget(item, cell);
        showAlarmRow(row);
    }
}

void QVNotificationViewController::showAlarmRow(int row) {
    auto* cell =
        static_cast<QVAlertInfoTableViewCell*>(alarm_table_->itemWidget(alarm_table_->item(row)));
    if (cell != nullptr) cell->setAlarm(alarms_[static_cast<std::size_t>(row)], placeholder_);
}

// Row by row as the alarms: the list keeps its place.
void QVNotificationViewController::showMessageRows() {
    const int rows = static_cast<int>(messages_.size());
    while (system_table_->count() > rows)
        delete system_table_->takeItem(system_table_->count() - 1);
    for (int row = 0; row < rows; ++row) {
        const QVSystemInfo& m = messages_[static_cast<std::size_t>(row)];
        // Content and date share one item, joined by a newline. An existing item's text is
        // replaced only when this joined text differs.
        const QString text = m.content + QLatin1Char('\n') + m.date;
        if (row < system_table_->count()) {
            QListWidgetItem* item = system_table_->item(row);
            if (item->text() != text) item->setText(text);
            continue;
        }
        auto* item = new QListWidgetItem(text, system_table_);
        item->setSizeHint(QSize(0, 60));
    }
}

}  // namespace qv::app
