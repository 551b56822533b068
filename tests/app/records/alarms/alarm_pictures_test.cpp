// Alarm pictures on the alarm screen: each row shows its alarm's picture
// from the alarm's address, a few loading at a time however many rows there
// are; tapping it opens the picture full screen, which marks the alarm read;
// a tap or Esc closes it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "app/platform/navigation_controller.h"
#include "app/platform/picture_viewer.h"
#include "app/platform/remote_image.h"
#include "app/records/alarms/QVNotificationViewController.h"
#include "tests/app/platform/picture_server.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using qv::test::PictureServer;
using qv::test::sdk_double;

constexpr int64_t k_alarm_right = int64_t{1} << 22;
const QColor k_colours[] = {QColor(200, 40, 40), QColor(40, 160, 60)};

QColor centre(const QLabel* label) {
    const QImage shown = label->pixmap().toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

class AlarmPictures : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        qv::plat::clear_remote_image_cache();
        for (int i = 0; i < 2; ++i)
            server.serve("/alarm-" + std::to_string(i) + ".png",
                         PictureServer::png(k_colours[i], 160, 120));
        // Two unread alarms whose pictures live on the loopback server.
        auto& h = sdk_double().hooks;
        h.sdk_server_get_alarm_history = [](sdk_server_handle, const char*, const char*, int) {
            return 0;
        };
        alarm_rows(2, "alarm-");
    }
    // n alarms whose pictures are the server's <stem><row>.png.
    void alarm_rows(int n, const std::string& stem) {
        auto& h = sdk_double().hooks;
        h.sdk_server_get_alarm_count = [n](sdk_server_handle, int* count) {
            *count = n;
            return 0;
        };
        const std::string base = server.url("").toStdString() + "/" + stem;
        h.sdk_server_get_alarm_at = [base](sdk_server_handle, int i, _AlarmHistoryInfo* r) {
            std::snprintf(r->ID, sizeof r->ID, "a%d", i);
            std::snprintf(r->ImageUrl, sizeof r->ImageUrl, "%s%d.png", base.c_str(), i);
            std::strcpy(r->DeviceName, "门口");
            std::strcpy(r->Content, "移动侦测报警");
            std::memcpy(r->Dtime, "2015-08-20T10:00:00", 19);
            return 0;
        };
    }
    // The platform's unread count: lowered by each mark it confirms.
    void count_unread_from(int n) {
        unread = n;
        auto& h = sdk_double().hooks;
        h.sdk_server_get_unread_alarm_count = [this](sdk_server_handle, int* out) {
            *out = unread.load();
            return 0;
        };
        h.sdk_server_mark_alarm_read = [this](sdk_server_handle, const char*) {
            --unread;
            return 0;
        };
    }
    std::atomic<int> unread{0};

    void TearDown() override {
        qv::plat::clear_remote_image_cache();
        ScreenFixture::TearDown();
    }

    // The alarm screen with its rows loaded; pushed over another screen, or
    // the window's first.
    QVNotificationViewController* open(std::size_t rows = 2, bool pushed = false) {
        auto* s = new QVNotificationViewController;
        s->deviceActor = k_alarm_right;
        s->server = reinterpret_cast<sdk_server_handle>(0x30);
        if (pushed)
            nav()->push(s, false);
        else
            show(s);
        [[maybe_unused]] bool settled =
            wait_until([&] { return s->busy() == 0 && s->allAlarmInfoList().size() == rows; });
        return s;
    }

    // n alarms whose pictures the server holds until the test lets them go.
    void alarms_with_held_pictures(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string png = PictureServer::png(colour_of(i), 160, 120);
            server.raw("/row-" + std::to_string(i) + ".png",
                       "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                           std::to_string(png.size()) + "\r\n\r\n" + png,
                       PictureServer::Mode::Held);
        }
        alarm_rows(n, "row-");
    }
    static QColor colour_of(int row) { return QColor(row * 2, 255 - row * 2, 90); }

    QLabel* picture(int row) {
        for (QLabel* l : find_all<QLabel>("cellDevImage"))
            if (l->property("row").toInt() == row) return l;
        return nullptr;
    }
    bool loaded(int row) {
        QLabel* l = picture(row);
        return l && l->property("remoteImageLoaded").toBool();
    }

    PictureServer server;
};

TEST_F(AlarmPictures, EachRowShowsItsAlarmsPicture) {
    open();
    ASSERT_TRUE(wait_until([&] { return loaded(0) && loaded(1); }));
    EXPECT_EQ(centre(picture(0)), k_colours[0]);
    EXPECT_EQ(centre(picture(1)), k_colours[1]);
    screenshot(home() + "/alarm-pictures.png");
}

TEST_F(AlarmPictures, TappingAPictureOpensItFullScreenAndMarksTheAlarmRead) {
    count_unread_from(2);
    auto* s = open();
    ASSERT_TRUE(wait_until([&] { return text("btnAlertCount") == "2"; }));
    ASSERT_TRUE(wait_until([&] { return loaded(1); }));
    QTest::mouseClick(picture(1), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return s->pictureViewer() != nullptr; }));
    qv::plat::PictureViewer* viewer = s->pictureViewer();
    EXPECT_EQ(viewer->objectName(), "picture_viewer");
    // The full picture from the alarm's address, not the row's thumbnail.
    ASSERT_TRUE(wait_until([&] { return viewer->fullPictureShown(); }));
    EXPECT_EQ(viewer->image().size(), QSize(160, 120));
    EXPECT_EQ(viewer->image().pixelColor(80, 60), k_colours[1]);
    EXPECT_EQ(viewer->geometry(), viewer->parentWidget()->rect());  // over the whole window

    // Marked once, for that alarm, and the row turns read.
    // (The marking is queued to the UI thread: wait by running it.)
    ASSERT_TRUE(wait_until([] { return sdk_double().count("sdk_server_mark_alarm_read") == 1; }));
    const auto mark = sdk_double().last("sdk_server_mark_alarm_read");
    ASSERT_TRUE(mark.has_value());
    EXPECT_NE(std::find(mark->args.begin(), mark->args.end(), "a1"), mark->args.end());
    ASSERT_TRUE(wait_until([&] { return s->busy() == 0; }));
    EXPECT_EQ(s->allAlarmInfoList()[1].is_read, k_alarm_marked_read);
    EXPECT_EQ(s->allAlarmInfoList()[0].is_read, 0);
    EXPECT_TRUE(find("alarmCell_1")->property("read").toBool());
    EXPECT_EQ(sdk_double().count("sdk_server_mark_alarm_read"), 1);
    EXPECT_TRUE(wait_until([&] { return text("btnAlertCount") == "1"; }));  // once confirmed
    screenshot(home() + "/alarm-picture-viewer.png");

    // A tap closes it; so does Esc on a second opening.
    QTest::mouseClick(viewer, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return s->pictureViewer() == nullptr; }));
    ASSERT_TRUE(wait_until([&] { return loaded(0); }));
    QTest::mouseClick(picture(0), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return s->pictureViewer() != nullptr; }));
    QTest::keyClick(s->pictureViewer(), Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return s->pictureViewer() == nullptr; }));
    ASSERT_TRUE(wait_until([] { return sdk_double().count("sdk_server_mark_alarm_read") == 2; }));
}

TEST_F(AlarmPictures, ThePictureGoesWithItsScreen) {
    auto* s = open();
    ASSERT_TRUE(wait_until([&] { return loaded(0); }));
    QTest::mouseClick(picture(0), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return s->pictureViewer() != nullptr; }));
    nav()->push(new qv::plat::Screen, false);  // another screen over the alarms
    ASSERT_TRUE(wait_until([&] { return s->pictureViewer() == nullptr; }));
    EXPECT_EQ(find("picture_viewer"), nullptr);
}

// A hundred rows ask for a hundred pictures at once: the server, letting
// one answer go at a time, never has more than a few requests at once, and
// every row still gets its own picture.
TEST_F(AlarmPictures, AHundredRowsLoadAFewPicturesAtATimeAndEveryPictureArrives) {
    constexpr int kRows = 100;
    alarms_with_held_pictures(kRows);
    open(kRows);
    auto all_loaded = [&] {
        for (int row = 0; row < kRows; ++row)
            if (!loaded(row)) return false;
        return true;
    };
    while (!all_loaded()) {
        ASSERT_TRUE(wait_until([&] { return all_loaded() || !server.held_waiting().empty(); }));
        const auto held = server.held_waiting();
        if (!held.empty()) server.release(held.front());
    }
    EXPECT_EQ(server.peak_in_service(), qv::plat::k_remote_image_max_running);
    for (int row = 0; row < kRows; ++row) {
        EXPECT_EQ(centre(picture(row)), colour_of(row)) << row;
        EXPECT_EQ(server.hits("/row-" + std::to_string(row) + ".png"), 1) << row;
    }
}

// The user leaves the alarms while most of their pictures still wait: the
// pictures loading are given up at once, their connections closed, and none
// of those waiting is fetched.
TEST_F(AlarmPictures, PicturesStillWaitingWhenTheScreenGoesAreNeverFetched) {
    constexpr int kRows = 100;
    alarms_with_held_pictures(kRows);
    show(new qv::plat::Screen);
    QPointer<QVNotificationViewController> s = open(kRows, true);
    const auto running = static_cast<std::size_t>(qv::plat::k_remote_image_max_running);
    ASSERT_TRUE(wait_until([&] { return server.held_waiting().size() == running; }));
    const auto fetched = server.held_waiting();
    nav()->pop(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(s.isNull());
    // Before any of them is answered.
    ASSERT_TRUE(wait_until([&] {
        for (const std::string& path : fetched)
            if (!server.closed_by_client(path)) return false;
        return true;
    }));
    wait_until([] { return false; }, 200);  // a waiting load would start now
    EXPECT_EQ(server.total_hits(), static_cast<int>(running));
    EXPECT_EQ(server.in_service(), 0);
    for (const std::string& path : fetched)
        EXPECT_FALSE(qv::plat::remote_image_cached(server.url(path))) << path;
}

}  // namespace
}  // namespace qv::app
