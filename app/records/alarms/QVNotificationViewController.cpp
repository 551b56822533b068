#include "app/records/alarms/QVNotificationViewController.h"

#include <QHBoxLayout>
#include <QLabel>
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
#include "app/records/alarms/alarm_page.h"
#include "app/records/alarms/alarm_picture_view.h"
#include "app/records/alarms/system_message_request.h"
#include "app/shell/core/session_call.h"
#include "sdk/sdk_platform.h"

namespace qv::app {

// The full-screen picture lies over the whole window: it goes with the
// screen it was opened from.
void QVNotificationViewController::viewDidDisappear() {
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
    ++busy;
    Self self(screen);
    int* counter = &busy;
    qv::plat::run_in_background(
        [self, counter, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            qv::plat::post(
                [self, counter, done = std::move(done), result = std::move(result)]() mutable {
                    if (!self) return;
                    --*counter;
                    done(std::move(result));
                });
        });
}

QWidget* alarm_cell(QVNotificationViewController* screen, const QVAlarmInfo& a, int row,
                    const QImage& placeholder) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("alarmCell_%1").arg(row));
    cell->setProperty("read", a.is_read != 0);
    cell->setStyleSheet(a.is_read != 0 ? QStringLiteral("background:#e4e4e4")
                                       : QStringLiteral("background:white"));
    auto* layout = new QHBoxLayout(cell);
    auto* picture = new QVAlarmPictureView(cell);
    picture->setObjectName("cellDevImage");
    picture->setProperty("row", row);
    picture->setFixedSize(128, 96);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("border:1px solid #999"));
    qv::plat::show_remote_image(picture, a.alarmImageUrl, placeholder);
    Self self(screen);
    picture->onTap = [self, picture, row] {
        if (self) self->openAlarmPicture(row, picture->pixmap().toImage());
    };
    layout->addWidget(picture);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(a.name, cell);
    name->setObjectName("cellDevnameLabel");
    name->setTextFormat(Qt::PlainText);  // outside text is never markup
    name->setWordWrap(true);
    auto* content = new QLabel(a.content, cell);
    content->setObjectName("labelContent");
    content->setTextFormat(Qt::PlainText);  // outside text is never markup
    content->setWordWrap(true);
    auto* date = new QLabel(a.time, cell);
    date->setObjectName("labelDate");
    date->setTextFormat(Qt::PlainText);  // outside text is never markup
    texts->addWidget(name);
    texts->addWidget(content);
    texts->addWidget(date);
    layout->addLayout(texts, 1);
    return cell;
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
    if (!may_see_alarms(deviceActor)) {
        qv::plat::show_toast(QStringLiteral("无权限查看报警"));
        return;
    }
    if (!fresh && alarm_fetch_.running()) return;
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    const AlarmWindow w = window_;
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
            const int unread = rows ? fetch_unread_count(now) : k_unread_unknown;
            return std::make_pair(std::move(rows), unread);
        },
        [this, hud, ticket, fresh,
         page](std::pair<std::optional<std::vector<QVAlarmInfo>>, int> got) {
            if (hud) hud->finish();
            if (!alarm_fetch_.finish(ticket)) return;  // a newer request answers instead
            if (got.second != k_unread_unknown) applyUnread(got.second);
            if (!got.first) {
                qv::plat::show_toast(QString::fromUtf8(k_alarm_fetch_failed));
                return;
            }
            if (fresh) alarms_.clear();
            for (auto& r : *got.first) alarms_.push_back(std::move(r));
            alarm_page_ = page + 1;  // advances whether the page brought rows or not
            reloadAlarms();
        });
}

void QVNotificationViewController::alarmPullDown() {
    window_ = alarm_window(QDateTime::currentDateTime());
    initAlarmInfo(false);
}

void QVNotificationViewController::alarmPullUp() {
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
            system_page_ = page + 1;
            reloadMessages();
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
            return call_on_session(session_object, fixed, &fetch_unread_count,
                                   [](int count) { return count < 0; });
        },
        [this](int count) { applyUnread(count); });
}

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
    if (a.is_read == 0) a.is_read = k_alarm_marked_read;
    reloadAlarms();
    setAlarmCount();
    markOnServer(a.alert_id);  // sent even for an alarm already read
}

void QVNotificationViewController::openAlarmPicture(int row, const QImage& current) {
    if (row < 0 || row >= static_cast<int>(alarms_.size())) return;
    viewer_ = qv::plat::PictureViewer::open(qv::plat::cover_host(this), current,
                                            alarms_[static_cast<std::size_t>(row)].alarmImageUrl);
    // Opening a picture marks its alarm read. Queued: marking rebuilds the
    // rows, and the tap that asked for it is still running in one of them.
    Self self(this);
    qv::plat::post([self, row] {
        if (self) self->HandleAlertInfoRead(row);
    });
}

void QVNotificationViewController::markOnServer(const QString& alert_id) {
    QVSession* const session_object = session;
    const sdk_server_handle fixed = server;
    if (!(session_object ? session_object->server() : fixed)) return;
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
            if (code == 0) setAlarmCount();
        });
}

void QVNotificationViewController::alreadyMarkAllNoti() {
    for (auto& a : alarms_) a.is_read = k_alarm_marked_read;
    reloadAlarms();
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
    setAlarmCount();
}

void QVNotificationViewController::reloadAlarms() {
    alarm_table_->clear();
    for (std::size_t i = 0; i < alarms_.size(); ++i) {
        auto* item = new QListWidgetItem(alarm_table_);
        item->setSizeHint(QSize(0, 130));
        alarm_table_->setItemWidget(
            item, alarm_cell(this, alarms_[i], static_cast<int>(i), placeholder_));
    }
}

void QVNotificationViewController::reloadMessages() {
    system_table_->clear();
    for (const auto& m : messages_) {
        auto* item = new QListWidgetItem(m.content + QLatin1Char('\n') + m.date, system_table_);
        item->setSizeHint(QSize(0, 60));
    }
}

}  // namespace qv::app
