// The alarm list of the application's window through the real SDK against
// the simulated platform, with a hundred alarms whose pictures (camera
// snapshots of 704 x 576) live on a loopback picture server that counts
// every request: the user signs in on the login screen, opens 报警消息 from
// the menu, pages with 加载更多, taps rows and opens pictures. The list keeps
// its place and its rows, and no picture is fetched twice; the full-screen
// picture and the rows on screen load before the others.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <set>
#include <string>

#include "app/main/main_window.h"
#include "app/platform/picture_viewer.h"
#include "app/platform/remote_image.h"
#include "app/records/alarms/QVNotificationViewController.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"
#include "tests/app/platform/picture_server.h"
#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture_base.h"

namespace {

using qv::app::QVNotificationViewController;
using qv::test::PictureServer;

constexpr int k_alarms = 100;
constexpr int k_page_rows = 20;
// A camera's D1 snapshot: decoded, 1.5 MiB of pixels.
constexpr int k_picture_width = 704, k_picture_height = 576;
// A hundred pictures fetched, decoded and scaled under the sanitizers on a
// loaded machine; the wait ends as soon as they show.
constexpr int k_all_pictures_ms = 120000;
// Bit 22 of the device's rights allows the alarm history.
constexpr const char* k_rights_with_alarms = "4195327";

std::string picture_path(int row) {
    return "/alarm-" + std::to_string(row) + ".png";
}
QColor colour_of(int row) {
    return QColor(40 + row * 2, 220 - row * 2, (row * 37) % 256);
}

class AlarmListEndToEnd : public qv::test::ScreenFixtureBase {
protected:
    void SetUp() override {
        ScreenFixtureBase::SetUp();
        qv::plat::clear_remote_image_cache();
        ASSERT_TRUE(platform_.started()) << platform_.error();
        ASSERT_EQ(sdk_init(), SDK_OK);
    }
    void TearDown() override {
        app_.reset();
        qv::plat::clear_remote_image_cache();
        ScreenFixtureBase::TearDown();
    }

    // The account with its hundred unread alarms, each picture served
    // (held: until the test releases it), then the user signed in on the
    // login screen of the application's window.
    void start(bool held) {
        std::string alarms;
        for (int row = 0; row < k_alarms; ++row) {
            const std::string png =
                PictureServer::png(colour_of(row), k_picture_width, k_picture_height);
            pictures_.raw(picture_path(row),
                          "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                              std::to_string(png.size()) + "\r\n\r\n" + png,
                          held ? PictureServer::Mode::Held : PictureServer::Mode::Answer);
            alarms += std::string(row > 0 ? ", " : "") + R"({"ID": "a)" + std::to_string(row) +
                      R"(", "ImageUrl": ")" + pictures_.url(picture_path(row)).toStdString() +
                      R"(", "Content": "移动侦测", "SN": "SN0001", "DeviceName": "门口",)"
                      R"( "State": 0, "Dtime": "2015-08-20T10:00:00"})";
        }
        std::string device = sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door");
        const std::string rights = R"("PowerValue": "1023")";
        device.replace(device.find(rights), rights.size(),
                       std::string(R"("PowerValue": ")") + k_rights_with_alarms + "\"");
        std::string json = sdk_test::account_json("", device);
        json.pop_back();
        json += R"(, "alarm_page_size": 20, "alarm_first_page": 1, "alarms": [)" + alarms + "]}";
        ASSERT_EQ(platform_.control("fixture " + json), "ok");

        app_ = std::make_unique<qv::test::AppSession>();
        app_->launch(
            [](qv::plat::NavigationController* nav) { return new qv::app::MainWindow(nav); });
        app_->setPlatform("127.0.0.1", platform_.port());
        ASSERT_NE(app_->signInOnLoginScreen(), nullptr);
    }

    // 报警消息 from the window's menu; the screen once its first page shows.
    QVNotificationViewController* openAlarms() {
        auto* action = app_->window()->menuBar()->findChild<QAction*>("action_alarms");
        if (action == nullptr || !action->isEnabled()) return nullptr;
        action->trigger();
        QVNotificationViewController* screen = nullptr;
        const bool shown = wait_until([&] {
            screen = find<QVNotificationViewController>("QVNotificationViewController");
            return screen != nullptr && screen->busy() == 0 && list()->count() == k_page_rows;
        });
        return shown ? screen : nullptr;
    }

    QListWidget* list() const { return find<QListWidget>("alarmInfoTableView"); }
    QScrollBar* scroll() const { return list()->verticalScrollBar(); }
    QWidget* cell(int row) const { return list()->itemWidget(list()->item(row)); }
    QLabel* picture(int row) const { return cell(row)->findChild<QLabel*>("cellDevImage"); }
    bool loaded(int row) const { return picture(row)->property("remoteImageLoaded").toBool(); }
    QColor shown_colour(int row) const {
        const QImage shown = picture(row)->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    // Rows the list shows now, in part (or wholly).
    std::set<int> rows_on_screen(bool wholly = false) const {
        std::set<int> rows;
        const QRect view = list()->viewport()->rect();
        for (int row = 0; row < list()->count(); ++row) {
            const QRect at = list()->visualItemRect(list()->item(row));
            if (wholly ? view.contains(at) : view.intersects(at)) rows.insert(row);
        }
        return rows;
    }
    int row_of(const std::string& path) const {
        for (int row = 0; row < k_alarms; ++row)
            if (picture_path(row) == path) return row;
        return -1;
    }
    // The user clicks the row's text, beside its picture.
    void tap_row(int row) {
        QWidget* c = cell(row);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(c->width() - 20, c->height() / 2));
    }
    void tap_picture(int row) {
        QTest::mouseClick(picture(row), Qt::LeftButton, {}, picture(row)->rect().center());
    }

    websvc_test::platform platform_;
    PictureServer pictures_;
    std::unique_ptr<qv::test::AppSession> app_;
};

TEST_F(AlarmListEndToEnd, PagingAndTappingKeepTheListsPlaceAndFetchEachPictureOnce) {
    start(false);
    QVNotificationViewController* screen = openAlarms();
    ASSERT_NE(screen, nullptr);
    std::vector<QPointer<QWidget>> cells;
    auto same_cells = [&] {
        for (std::size_t row = 0; row < cells.size(); ++row)
            if (cells[row].isNull() || cells[row] != cell(static_cast<int>(row))) return false;
        return true;
    };

    // The user scrolls to the end and asks for more, page after page.
    for (int rows = k_page_rows; rows < k_alarms; rows += k_page_rows) {
        SCOPED_TRACE(rows);
        for (int row = static_cast<int>(cells.size()); row < rows; ++row)
            cells.emplace_back(cell(row));
        scroll()->setValue(scroll()->maximum());
        const int place = scroll()->value();
        ASSERT_GT(place, 0);
        ASSERT_TRUE(click("alarmRefreshFooter"));  // 加载更多
        ASSERT_TRUE(wait_until(
            [&] { return screen->busy() == 0 && list()->count() == rows + k_page_rows; }));
        EXPECT_EQ(scroll()->value(), place);
        EXPECT_TRUE(same_cells());
    }
    for (int row = static_cast<int>(cells.size()); row < k_alarms; ++row)
        cells.emplace_back(cell(row));
    // Every row gets its own picture, on screen or not.
    ASSERT_TRUE(wait_until(
        [&] {
            for (int row = 0; row < k_alarms; ++row)
                if (!loaded(row)) return false;
            return true;
        },
        k_all_pictures_ms));
    for (int row = 0; row < k_alarms; ++row) EXPECT_EQ(shown_colour(row), colour_of(row)) << row;

    // A tap marks its row read, in place.
    scroll()->setValue(40);
    const int place = scroll()->value();
    ASSERT_TRUE(rows_on_screen().contains(42));
    tap_row(42);
    ASSERT_TRUE(wait_until([&] { return cell(42)->property("read").toBool(); }));
    EXPECT_EQ(screen->allAlarmInfoList()[42].is_read, qv::app::k_alarm_marked_read);
    EXPECT_FALSE(cell(41)->property("read").toBool());
    EXPECT_EQ(scroll()->value(), place);
    EXPECT_TRUE(same_cells());

    // The full-screen picture comes from the cache.
    tap_picture(43);
    ASSERT_TRUE(wait_until([&] { return screen->pictureViewer() != nullptr; }));
    qv::plat::PictureViewer* viewer = screen->pictureViewer();
    ASSERT_TRUE(wait_until([&] { return viewer->fullPictureShown(); }));
    EXPECT_EQ(viewer->image().size(), QSize(k_picture_width, k_picture_height));
    EXPECT_EQ(viewer->image().pixelColor(10, 10), colour_of(43));
    ASSERT_TRUE(wait_until([&] { return cell(43)->property("read").toBool(); }));
    EXPECT_EQ(scroll()->value(), place);
    EXPECT_TRUE(same_cells());
    screenshot(home() + "/alarm-list-viewer.png", app_->window());
    viewer->dismiss();
    ASSERT_TRUE(wait_until([&] { return screen->pictureViewer() == nullptr; }));

    // A reload brings back the first page in the rows that show it.
    ASSERT_TRUE(click("alarmRefreshHeader"));  // 刷新
    ASSERT_TRUE(wait_until([&] { return screen->busy() == 0 && list()->count() == k_page_rows; }));
    cells.resize(k_page_rows);
    EXPECT_TRUE(same_cells());
    for (int row = 0; row < k_page_rows; ++row) EXPECT_TRUE(loaded(row)) << row;

    wait_until([] { return false; }, 300);  // a picture asked again would be on its way
    for (int row = 0; row < k_alarms; ++row) EXPECT_EQ(pictures_.hits(picture_path(row)), 1) << row;
    EXPECT_EQ(pictures_.total_hits(), k_alarms);
}

TEST_F(AlarmListEndToEnd, TheFullScreenPictureAndTheRowsOnScreenLoadBeforeTheRest) {
    start(true);
    QVNotificationViewController* screen = openAlarms();
    ASSERT_NE(screen, nullptr);
    const auto running = static_cast<std::size_t>(qv::plat::k_remote_image_max_running);
    ASSERT_TRUE(wait_until([&] { return pictures_.held_waiting().size() == running; }));
    auto next_asked = [&](std::size_t asked) -> int {
        if (!wait_until([&] { return pictures_.held_order().size() == asked; })) return -1;
        return row_of(pictures_.held_order().back());
    };

    // Scrolled to the end of the page, while the first rows still load: a
    // free place goes to a row on screen, not to the next row in the list.
    scroll()->setValue(scroll()->maximum());
    const std::set<int> on_screen = rows_on_screen();
    ASSERT_FALSE(on_screen.contains(static_cast<int>(running)));
    pictures_.release(pictures_.held_waiting().front());
    const int started = next_asked(running + 1);
    EXPECT_TRUE(on_screen.contains(started)) << started;

    // The user opens the picture of a row on screen still waiting: it goes
    // before the other rows on screen.
    int opened = -1;
    for (int row : rows_on_screen(true))
        if (pictures_.hits(picture_path(row)) == 0) opened = row;
    ASSERT_GE(opened, 0);
    tap_picture(opened);
    ASSERT_TRUE(wait_until([&] { return screen->pictureViewer() != nullptr; }));
    QPointer<qv::plat::PictureViewer> viewer = screen->pictureViewer();
    pictures_.release(pictures_.held_waiting().front());
    EXPECT_EQ(next_asked(running + 2), opened);
    pictures_.release(picture_path(opened));
    ASSERT_TRUE(wait_until([&] { return viewer && viewer->fullPictureShown(); }));
    EXPECT_EQ(viewer->image().pixelColor(10, 10), colour_of(opened));
    viewer->dismiss();

    // The rest follow, each once.
    while (pictures_.held_order().size() < static_cast<std::size_t>(k_page_rows)) {
        ASSERT_TRUE(wait_until([&] { return !pictures_.held_waiting().empty(); }));
        pictures_.release(pictures_.held_waiting().front());
    }
    for (const std::string& path : pictures_.held_order()) pictures_.release(path);
    ASSERT_TRUE(wait_until([&] {
        for (int row = 0; row < k_page_rows; ++row)
            if (!loaded(row)) return false;
        return true;
    }));
    EXPECT_EQ(pictures_.total_hits(), k_page_rows);
    EXPECT_EQ(pictures_.peak_in_service(), static_cast<int>(running));
}

}  // namespace
