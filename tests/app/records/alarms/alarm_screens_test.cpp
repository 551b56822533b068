// The alarm and message screen and the alarm sound choice with the SDK
// double: paging thresholds, the unread counter, marking read, the alarm
// right, and what a sound pick stores and plays.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "app/platform/plist.h"
#include "app/records/alarms/QVAlarmChoiceController.h"
#include "app/records/alarms/QVNotificationViewController.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;

constexpr int64_t k_alarm_right = int64_t{1} << 22;

// A platform with n alarms served 20 to a page and a scripted unread count.
// Pages from held_from on wait until released; failing refuses every page.
struct AlarmPlatform {
    std::atomic<int> alarms{0};
    std::atomic<int> unread{0};
    std::atomic<bool> failing{false};
    std::mutex lock;
    std::condition_variable released_cv;
    int last_page = 0;
    int held_from = 0;  // 0: none held
    bool released = false;
    std::vector<int> pages_asked;

    ~AlarmPlatform() { release(); }
    void hold_pages_from(int page) {
        std::lock_guard<std::mutex> g(lock);
        held_from = page;
        released = false;
    }
    void release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        released_cv.notify_all();
    }
    std::vector<int> asked() {
        std::lock_guard<std::mutex> g(lock);
        return pages_asked;
    }

    void install() {
        auto& h = sdk_double().hooks;
        h.sdk_server_get_alarm_history = [this](sdk_server_handle, const char*, const char*,
                                                int page) {
            std::unique_lock<std::mutex> g(lock);
            pages_asked.push_back(page);
            if (held_from != 0 && page >= held_from)
                released_cv.wait(g, [this] { return released; });
            last_page = page;
            return failing ? SDK_ERR_ALARM_PAGE : 0;
        };
        h.sdk_server_get_alarm_count = [this](sdk_server_handle, int* n) {
            std::lock_guard<std::mutex> g(lock);
            *n = std::clamp(alarms.load() - (last_page - 1) * 20, 0, 20);
            return 0;
        };
        h.sdk_server_get_alarm_at = [](sdk_server_handle, int i, _AlarmHistoryInfo* r) {
            std::snprintf(r->ID, sizeof r->ID, "a%d", i);
            std::strcpy(r->DeviceName, "门口");
            std::strcpy(r->Content, "移动侦测报警");
            r->State = 0;
            std::memcpy(r->Dtime, "2015-08-20T10:00:00", 19);
            return 0;
        };
        h.sdk_server_get_unread_alarm_count = [this](sdk_server_handle, int* n) {
            *n = unread.load();
            return 0;
        };
    }
};

class AlarmScreens : public qv::test::ScreenFixture {
protected:
    QVNotificationViewController* open(int64_t actor) {
        auto* s = new QVNotificationViewController;
        s->deviceActor = actor;
        s->server = reinterpret_cast<sdk_server_handle>(0x30);
        s->badge = [this](bool set) { badge_ = set ? 1 : 0; };
        show(s);
        return s;
    }
    bool settled(QVNotificationViewController* s) {
        return wait_until([&] { return s->busy() == 0 && !find("progress_hud"); });
    }
    int badge_ = -1;
};

TEST_F(AlarmScreens, PullUpFetchesOnlyOnceAFullPageIsHeld) {
    for (int held : {19, 20}) {
        sdk_double().reset();
        AlarmPlatform platform;
        platform.alarms = held == 19 ? 19 : 25;
        platform.install();
        auto* s = open(k_alarm_right);
        ASSERT_TRUE(settled(s));
        ASSERT_EQ(s->allAlarmInfoList().size(), static_cast<std::size_t>(held));
        const int before = sdk_double().count("sdk_server_get_alarm_history");
        ASSERT_TRUE(click("alarmRefreshFooter"));
        ASSERT_TRUE(settled(s));
        if (held == 19) {
            EXPECT_EQ(sdk_double().count("sdk_server_get_alarm_history"), before);
            EXPECT_EQ(s->alarmPageNumber(), 2);
        } else {
            EXPECT_EQ(sdk_double().last("sdk_server_get_alarm_history")->args.at(3), "2");
            EXPECT_EQ(s->allAlarmInfoList().size(), 25u);
            EXPECT_EQ(s->alarmPageNumber(), 3);
        }
        delete window();
    }
}

// While a page is on its way the list's buttons wait for it: two quick taps
// on "加载更多" ask for page 2 once, and the rows are 40, not 60.
TEST_F(AlarmScreens, TwoQuickTapsOnLoadMoreAskForTheNextPageOnce) {
    AlarmPlatform platform;
    platform.alarms = 45;
    platform.install();
    auto* s = open(k_alarm_right);
    ASSERT_TRUE(settled(s));
    ASSERT_EQ(s->allAlarmInfoList().size(), 20u);
    platform.hold_pages_from(2);
    ASSERT_TRUE(click("alarmRefreshFooter"));
    ASSERT_TRUE(wait_until([&] { return platform.asked().size() == 2; }));
    EXPECT_FALSE(click("alarmRefreshFooter"));
    EXPECT_FALSE(click("alarmRefreshHeader"));
    s->alarmPullUp();  // however it is asked for
    platform.release();
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(platform.asked(), (std::vector<int>{1, 2}));
    EXPECT_EQ(s->allAlarmInfoList().size(), 40u);
    EXPECT_EQ(s->alarmPageNumber(), 3);
    EXPECT_TRUE(click("alarmRefreshFooter"));
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(platform.asked(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s->allAlarmInfoList().size(), 45u);
}

// A reload of the list (choosing the alarm tab again) while a next page is
// still on its way: the list is the reload's page 1, and the older page that
// answers after it is not appended.
TEST_F(AlarmScreens, AReloadWinsOverAnOlderFetchStillRunning) {
    AlarmPlatform platform;
    platform.alarms = 25;
    platform.install();
    auto* s = open(k_alarm_right);
    ASSERT_TRUE(settled(s));
    platform.hold_pages_from(2);
    ASSERT_TRUE(click("alarmRefreshFooter"));
    ASSERT_TRUE(wait_until([&] { return platform.asked().size() == 2; }));
    s->btnAlarmInfoSelected();
    ASSERT_TRUE(wait_until([&] { return platform.asked().size() == 3; }));
    ASSERT_TRUE(wait_until([&] { return s->busy() == 1 && !find("progress_hud"); }));
    EXPECT_EQ(s->allAlarmInfoList().size(), 20u);
    platform.release();
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(s->allAlarmInfoList().size(), 20u);
    EXPECT_EQ(s->alarmPageNumber(), 2);
    EXPECT_EQ(s->findChild<QListWidget*>("alarmInfoTableView")->count(), 20);
}

// A refresh or a next page that fails keeps the rows shown and says so; the
// page to ask for next stays where it was. The same for system messages.
TEST_F(AlarmScreens, AFailedFetchKeepsTheListAndSaysSo) {
    AlarmPlatform platform;
    platform.alarms = 25;
    platform.install();
    std::atomic<bool> messages_fail{false};
    sdk_double().hooks.sdk_server_common_command = [&](sdk_server_handle, const char*, const char*,
                                                       char** reply, int* length) {
        if (messages_fail) return SDK_ERR_ALARM_PAGE;
        static const char doc[] =
            "\r\n<r><MessageData><MsgID>1</MsgID><MsgContent>系统升级通知</MsgContent>"
            "<Dtime>2015-08-19T08:00:00.000</Dtime></MessageData></r>";
        *reply = static_cast<char*>(std::malloc(sizeof doc));
        std::memcpy(*reply, doc, sizeof doc);
        *length = static_cast<int>(sizeof doc - 1);
        return 0;
    };
    sdk_double().hooks.sdk_free = [](void* p) {
        std::free(p);
        return 0;
    };
    auto* s = open(k_alarm_right);
    ASSERT_TRUE(settled(s));
    ASSERT_EQ(s->allAlarmInfoList().size(), 20u);
    ASSERT_EQ(s->allSystemInfoList().size(), 1u);
    platform.failing = true;
    for (const char* button : {"alarmRefreshHeader", "alarmRefreshFooter"}) {
        clear_toasts();
        ASSERT_TRUE(click(button)) << button;
        EXPECT_TRUE(wait_for_toast(QString::fromUtf8("获取报警信息失败"))) << button;
        ASSERT_TRUE(settled(s));
        EXPECT_EQ(s->allAlarmInfoList().size(), 20u) << button;
        EXPECT_EQ(s->findChild<QListWidget*>("alarmInfoTableView")->count(), 20) << button;
        EXPECT_EQ(s->alarmPageNumber(), 2) << button;
    }
    platform.failing = false;
    ASSERT_TRUE(click("alarmRefreshFooter"));
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(platform.asked().back(), 2);
    EXPECT_EQ(s->allAlarmInfoList().size(), 25u);

    s->btnSystemInfoSelected();
    ASSERT_TRUE(settled(s));
    messages_fail = true;
    ASSERT_TRUE(click("systemRefreshHeader"));
    EXPECT_TRUE(wait_for_toast(QString::fromUtf8("获取系统消息失败")));
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(s->allSystemInfoList().size(), 1u);
    EXPECT_EQ(s->findChild<QListWidget*>("systemInfoTableView")->count(), 1);
}

TEST_F(AlarmScreens, UnreadCounterBadgeAndFlag) {
    struct Case {
        int unread;
        bool visible;
        const char* text;
        int badge;
        bool flag;
    } cases[] = {{150, true, "99+", 1, true}, {2, true, "2", 1, false}, {0, false, "", 0, false}};
    for (const Case& c : cases) {
        sdk_double().reset();
        AlarmPlatform platform;
        platform.unread = c.unread;
        platform.install();
        auto* s = open(k_alarm_right);
        ASSERT_TRUE(settled(s));
        auto* counter = s->findChild<QPushButton*>("btnAlertCount");
        EXPECT_EQ(counter->isVisible(), c.visible) << c.unread;
        if (c.visible) EXPECT_EQ(counter->text(), c.text);
        EXPECT_EQ(badge_, c.badge) << c.unread;
        EXPECT_EQ(s->findChild<QPushButton*>("flagButton")->isVisible(), c.flag) << c.unread;
        delete window();
    }
}

TEST_F(AlarmScreens, MarkingOneReadRefreshesTheCountBeforeAndAfterTheServerConfirms) {
    AlarmPlatform platform;
    platform.alarms = 3;
    platform.unread = 3;
    platform.install();
    auto* s = open(k_alarm_right);
    ASSERT_TRUE(settled(s));
    const int counts = sdk_double().count("sdk_server_get_unread_alarm_count");
    platform.unread = 2;
    s->HandleAlertInfoRead(1);
    EXPECT_EQ(s->allAlarmInfoList()[1].is_read, 2);
    auto* table = s->findChild<QListWidget*>("alarmInfoTableView");
    EXPECT_TRUE(table->itemWidget(table->item(1))->property("read").toBool());
    EXPECT_FALSE(table->itemWidget(table->item(0))->property("read").toBool());
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(sdk_double().last("sdk_server_mark_alarm_read")->args.at(1), "a1");
    EXPECT_EQ(sdk_double().count("sdk_server_get_unread_alarm_count"), counts + 2);
    EXPECT_EQ(s->findChild<QPushButton*>("btnAlertCount")->text(), "2");

    // Already read: the request still goes out; a refusal refreshes nothing.
    sdk_double().set_result("sdk_server_mark_alarm_read", SDK_ERR_ALARM_MARK_1);
    s->HandleAlertInfoRead(1);
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(sdk_double().count("sdk_server_mark_alarm_read"), 2);
    EXPECT_EQ(sdk_double().count("sdk_server_get_unread_alarm_count"), counts + 3);
}

TEST_F(AlarmScreens, WithoutTheAlarmRightOnlyMessagesLoad) {
    AlarmPlatform platform;
    platform.alarms = 5;
    platform.install();
    sdk_double().hooks.sdk_server_common_command = [](sdk_server_handle, const char*, const char*,
                                                      char** reply, int* length) {
        static const char doc[] =
            "\r\n<r><MessageData><MsgID>1</MsgID><MsgContent>系统升级通知</MsgContent>"
            "<Dtime>2015-08-19T08:00:00.000</Dtime></MessageData></r>";
        *reply = static_cast<char*>(std::malloc(sizeof doc));
        std::memcpy(*reply, doc, sizeof doc);
        *length = static_cast<int>(sizeof doc - 1);
        return 0;
    };
    sdk_double().hooks.sdk_free = [](void* p) {
        std::free(p);
        return 0;
    };
    auto* s = open(0x4);
    ASSERT_TRUE(wait_for_toast(QString::fromUtf8("无权限查看报警")));
    ASSERT_TRUE(settled(s));
    EXPECT_TRUE(s->allAlarmInfoList().empty());
    EXPECT_EQ(sdk_double().count("sdk_server_get_alarm_history"), 0);
    ASSERT_EQ(s->allSystemInfoList().size(), 1u);
    EXPECT_EQ(s->allSystemInfoList()[0].content, QString::fromUtf8("系统升级通知"));
    EXPECT_EQ(s->systemPageNumber(), 2);
}

class SoundChoice : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sounds_ = home() + "/sounds";
        QDir().mkpath(sounds_);
        QVariantMap list{{"ring", false}, {"bell", false}, {"chime", false}};
        ASSERT_TRUE(qv::plat::write_plist(sounds_ + "/soundsFile.plist", list));
        for (const char* n : {"ring", "bell"}) {  // "chime" has no file
            QFile f(sounds_ + "/" + n + ".mp3");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        file_ = home() + "/notificationfile.plist";
        ASSERT_TRUE(qv::plat::write_plist(file_, QVariantMap{{"other", QStringList{"other"}}}));
    }
    QVAlarmChoiceController* open(const QStringList& profile) {
        auto* s = new QVAlarmChoiceController;
        s->soundsDir = sounds_;
        s->notificationFilePath = file_;
        s->profile = profile;
        s->play = [this](const QString& path) { played_ << QFileInfo(path).fileName(); };
        show(s);
        return s;
    }
    QStringList rows(QVAlarmChoiceController* s) {
        auto* t = s->findChild<QListWidget*>("alarmSoundTableView");
        QStringList out;
        for (int i = 0; i < t->count(); ++i)
            out << t->item(i)->text() + (t->item(i)->checkState() == Qt::Checked ? "*" : "");
        return out;
    }
    QVariantMap stored() { return qv::plat::read_plist(file_).value_or(QVariant()).toMap(); }

    QString sounds_, file_;
    QStringList played_;
};

TEST_F(SoundChoice, AProfileSoundMissingFromTheListIsAnExtraCheckedRow) {
    auto* s = open({"demo", "1", "siren", "1"});
    EXPECT_EQ(rows(s), QStringList({"bell", "chime", "ring", "siren*"}));
    EXPECT_TRUE(played_.isEmpty());
}

TEST_F(SoundChoice, APickStoresTheProfileAndPlaysAndARepickDoesItAgain) {
    auto* s = open({"demo", "1", "bell", "1"});
    EXPECT_EQ(rows(s), QStringList({"bell*", "chime", "ring"}));
    s->pickRow(2);
    EXPECT_EQ(rows(s), QStringList({"bell", "chime", "ring*"}));
    EXPECT_EQ(stored().value("demo").toStringList(), QStringList({"demo", "1", "ring", "1"}));
    EXPECT_EQ(stored().value("other").toStringList(), QStringList({"other"}));
    s->pickRow(2);
    EXPECT_EQ(played_, QStringList({"ring.mp3", "ring.mp3"}));

    // A sound without its file is still chosen and stored; nothing plays.
    s->pickRow(1);
    EXPECT_EQ(stored().value("demo").toStringList(), QStringList({"demo", "1", "chime", "1"}));
    EXPECT_EQ(played_.size(), 2);
}

TEST_F(SoundChoice, AShortProfileIgnoresPicks) {
    auto* s = open({"demo", "1"});
    s->pickRow(0);
    EXPECT_EQ(rows(s), QStringList({"bell", "chime", "ring"}));
    EXPECT_FALSE(stored().contains("demo"));
    EXPECT_TRUE(played_.isEmpty());
}

}  // namespace
}  // namespace qv::app
