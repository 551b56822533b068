// Alarm pages and system messages through the real SDK against the
// simulated platform: paging from page 1, the unread count, marking read.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <string>

#include "app/platform/remote_image.h"
#include "app/records/alarms/alarm_page.h"
#include "app/records/alarms/alarm_time_text.h"
#include "app/records/alarms/system_message_request.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"

namespace qv::app {
namespace {

// The fixture's alarms are dated this day and its messages the day before, so alarm times show
// with the today prefix and message times show in full.
const QDate k_today(2015, 8, 20);

// n alarms (odd ones read) served 20 to a page from page 1, and m system
// messages served 10 to a page.
std::string fixture(int alarms, int messages, bool with_addresses = true) {
    std::string a, m;
    // Alarm IDs run a1 to an, and each State is i % 2, so odd alarms get 1 and even alarms 0. With
    // 25 alarms, the 12 even ones are the unread ones counted later. Without addresses, no
    // ImageUrl key is written at all.
    for (int i = 1; i <= alarms; ++i)
        a += std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
             (with_addresses ? R"(", "ImageUrl": "http://pics/1.jpg)" : "") +
             R"(", "Content": "移动侦测", "SN": "SN0001",)"
             R"( "DeviceName": "门口", "State": )" +
             std::to_string(i % 2) + R"(, "Dtime": "2015-08-20T10:00:00"})";
    for (int i = 1; i <= messages; ++i)
        m += std::string(i > 1 ? ", " : "") + R"({"MsgID": "m)" + std::to_string(i) +
             R"(", "MsgContent": "系统维护 )" + std::to_string(i) +
             R"(", "Dtime": "2015-08-19T08:00:00.000"})";
    std::string json = sdk_test::account_json(
        "", sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door"));
    // Dropping the last character of account_json's object, its closing brace, lets the paging
    // fields and both arrays go inside the same object. The appended text then closes it again.
    json.pop_back();
    return json + R"(, "alarm_page_size": 20, "alarm_first_page": 1, "alarms": [)" + a +
           R"(], "system_messages": [)" + m + "]}";
}

class AlarmsOnPlatform : public ::testing::Test {
protected:
    // Order matters here. The SDK is initialised, and the simulated platform must be running and
    // must accept the fixture before the login. The login targets the platform's own port and
    // leaves the handle in server_ for TearDown.
    void start(int alarms, int messages, bool with_addresses = true) {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        ASSERT_EQ(peer_->control("fixture " + fixture(alarms, messages, with_addresses)), "ok");
        sdk_test::login_param login(peer_->port());
        ASSERT_EQ(sdk_server_login(&login.p, &server_, nullptr, 0), SDK_OK);
    }
    void TearDown() override {
        // Logs out only when the login produced a handle.
        if (server_) sdk_server_logout(server_);
    }
    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
    sdk_server_handle server_ = nullptr;
};

TEST_F(AlarmsOnPlatform, SystemMessagesPageThroughTheGenericRequest) {
    start(0, 25);
    std::vector<std::size_t> sizes;
    for (int page = 1; page <= 4; ++page) {
        const auto messages = fetch_system_messages(server_, page, k_today);
        ASSERT_TRUE(messages) << page;
        sizes.push_back(messages->size());
        if (page == 1) {
            EXPECT_EQ((*messages)[0].guid, "m1");
            EXPECT_EQ((*messages)[0].content, QString::fromUtf8("系统维护 1"));
            EXPECT_EQ((*messages)[0].date, "2015-08-19 08:00:00");
        }
    }
    // 25 messages at 10 a page give 10, 10 and 5. The page past the end answers successfully with
    // no messages rather than failing.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 5, 0}));
}

TEST_F(AlarmsOnPlatform, AlarmPagesUnreadCountAndMarkingRead) {
    start(25, 0);
    // The window ends at noon on the fixture's day, so alarms at 10:00 that day fall inside it.
    const AlarmWindow w = alarm_window(QDateTime(k_today, QTime(12, 0)));
    const auto first =
        fetch_alarm_page(server_, w.start, w.end, 1, k_today).value_or(std::vector<QVAlarmInfo>{});
    const auto second =
        fetch_alarm_page(server_, w.start, w.end, 2, k_today).value_or(std::vector<QVAlarmInfo>{});
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(second.size(), 5u);
    EXPECT_EQ(first[0].alert_id, "a1");
    EXPECT_EQ(first[0].name, QString::fromUtf8("门口"));
    EXPECT_EQ(first[0].time, QString::fromUtf8("今天 10:00:00"));
    EXPECT_EQ(fetch_unread_count(server_), 12);  // the even ones
    // a2 is even, so it was unread; marking it read takes the count from 12 to 11.
    ASSERT_EQ(sdk_server_mark_alarm_read(server_, "a2"), SDK_OK);
    EXPECT_EQ(fetch_unread_count(server_), 11);
    ASSERT_EQ(sdk_server_mark_all_alarms_read(server_), SDK_OK);
    EXPECT_EQ(fetch_unread_count(server_), 0);
}

// Alarms stored without a picture address get one on the platform's own
// port, and the picture there loads: one of its own for every alarm.
TEST_F(AlarmsOnPlatform, AlarmPicturesLoadFromThePlatform) {
    start(2, 0, false);
    const AlarmWindow w = alarm_window(QDateTime(k_today, QTime(12, 0)));
    const auto alarms =
        fetch_alarm_page(server_, w.start, w.end, 1, k_today).value_or(std::vector<QVAlarmInfo>{});
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].alarmImageUrl,
              QStringLiteral("http://127.0.0.1:%1/pictures/alarm-a1.png").arg(peer_->port()));
    // The cache is emptied before and after, so both pictures come over the network and none is
    // left behind for other tests.
    qv::plat::clear_remote_image_cache();
    std::vector<QImage> pictures;
    QObject receiver;
    for (const auto& a : alarms)
        qv::plat::load_remote_image(a.alarmImageUrl, &receiver,
                                    [&](const QImage& i) { pictures.push_back(i); });
    QElapsedTimer waited;
    waited.start();
    // The pictures arrive through callbacks on receiver, so the event loop is pumped in 20 ms
    // slices until both have come or 20 seconds pass.
    while (pictures.size() < 2 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_FALSE(pictures[0].isNull());
    ASSERT_FALSE(pictures[1].isNull());
    // Differing pixels show that each alarm received its own picture, not a shared one.
    EXPECT_NE(pictures[0].pixelColor(2, 2), pictures[1].pixelColor(2, 2));
    qv::plat::clear_remote_image_cache();
}

}  // namespace
}  // namespace qv::app
