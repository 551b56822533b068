// The patrol and counting screens on a display, against a scripted
// platform: what they show, what they send, and their messages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "app/platform/dialogs.h"
#include "app/platform/remote_image.h"
#include "app/records/patrol/QVDateRangePanel.h"
#include "app/records/patrol/QVDetailShopPatrolController.h"
#include "app/records/patrol/QVPatrolSelectController.h"
#include "app/records/patrol/QVPedestrianCountingController.h"
#include "app/records/patrol/QVShopRoundController.h"
#include "app/shell/core/QVAppDelegate.h"
#include "tests/app/platform/picture_server.h"
#include "tests/app/support/screen_fixture.h"
#include "tests/app/support/sdk_double.h"

namespace {

// The platform's answers by operation, and what it was sent. The next
// request of a held operation waits, with the answer of that moment, until
// released.
struct ScriptedPlatform {
    // Guards every member below, since requests may arrive from another thread while the test
    // changes answers or releases a hold.
    std::mutex lock;
    std::condition_variable released_cv;
    std::map<std::string, std::string> replies;  // op -> document ("" = no reply)
    // Every request in arrival order, as operation and body, for count and last_body.
    std::vector<std::pair<std::string, std::string>> sent;
    // Together with released, this makes a one-shot hold: only the next request of held_op waits,
    // and held_op is cleared as that request arrives.
    std::string held_op;
    bool released = true;

    // Releasing on destruction frees a hook that is still waiting before the condition variable
    // goes away.
    ~ScriptedPlatform() { release(); }
    void hold_next(const std::string& op) {
        std::lock_guard hold(lock);
        held_op = op;
        released = false;
    }
    void release() {
        std::lock_guard hold(lock);
        released = true;
        released_cv.notify_all();
    }

    // Replaces the double's common-command hook with one that reads this object, so it has to be
    // installed before any screen sends a request, which SetUp does.
    void install() {
        qv::test::sdk_double().hooks.sdk_server_common_command =
            [this](sdk_server_handle, const char* op, const char* body, char** reply, int* length) {
                // A unique_lock is needed because the wait below must let go of the lock while the
                // test changes replies or releases.
                std::unique_lock hold(lock);
                sent.emplace_back(op, body);
                auto r = replies.find(op);
                // The held request keeps the answer from the moment it arrived and waits for
                // release. It then answers from a copy filed under op#held, so an answer() made
                // during the wait does not reach it.
                if (!released && held_op == op) {
                    held_op.clear();
                    const std::string answer = r == replies.end() ? std::string() : r->second;
                    released_cv.wait(hold, [this] { return released; });
                    replies[op + std::string("#held")] = answer;
                    r = replies.find(op + std::string("#held"));
                }
                // A missing entry or an empty document counts as a failed request: a null reply
                // and -1.
                if (r == replies.end() || r->second.empty()) {
                    *reply = nullptr;
                    return -1;
                }
                // A successful reply is CR LF plus the document, in a malloc'd buffer with its
                // terminator. length counts the characters without the terminator.
                const std::string text = "\r\n" + r->second;
                *reply = static_cast<char*>(std::malloc(text.size() + 1));
                std::memcpy(*reply, text.c_str(), text.size() + 1);
                *length = static_cast<int>(text.size());
                return 0;
            };
    }
    // Takes effect from the next request of op; a request already held keeps its earlier answer.
    void answer(const std::string& op, const std::string& doc) {
        std::lock_guard hold(lock);
        replies[op] = doc;
    }
    int count(const std::string& op) {
        std::lock_guard hold(lock);
        return static_cast<int>(
            std::count_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first == op; }));
    }
    // Returns the body of the latest request of op, or empty if none was sent.
    std::string last_body(const std::string& op) {
        std::lock_guard hold(lock);
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == op) return it->second;
        return {};
    }
};

// Builds n patrol types with IDs 1 to n and names numbered from 0, used to reach the ten-item
// limit.
std::string items_reply(int n) {
    std::string x = "<r>";
    for (int i = 0; i < n; ++i)
        x += "<ShopPatrolItem><ID>" + std::to_string(i + 1) + "</ID><Name>项" + std::to_string(i) +
             "</Name></ShopPatrolItem>";
    return x + "</r>";
}

class PatrolScreensTest : public qv::test::ScreenFixture {
protected:
    // Every test starts with three counts, 3, 6 and 0, and three types with IDs 7, 9 and 4. Tests
    // replace either one with answer().
    void SetUp() override {
        ScreenFixture::SetUp();
        platform.install();
        platform.answer("GetPatrolAnalytics",
                        "<r><CountedHistory><i>1</i><n>卫生</n><c>3</c></CountedHistory>"
                        "<CountedHistory><i>2</i><n>陈列</n><c>6</c></CountedHistory>"
                        "<CountedHistory><i>3</i><n>安全</n><c>0</c></CountedHistory></r>");
        platform.answer("GetPatrolTypes",
                        "<r><ShopPatrolItem><ID>7</ID><Name>卫生</Name></ShopPatrolItem>"
                        "<ShopPatrolItem><ID>9</ID><Name>陈列</Name></ShopPatrolItem>"
                        "<ShopPatrolItem><ID>4</ID><Name>安全</Name></ShopPatrolItem></r>");
    }
    // The client gets the handle it sends with, how it shows a message, and a service address
    // string.
    QVShopPatrol patrol{{[] { return reinterpret_cast<sdk_server_handle>(0x20); },
                         [](const QString& t) { qv::plat::show_toast(t); },
                         "http://example.test/service"}};
    ScriptedPlatform platform;
    QVAppDelegate delegate;  // the screens' messages go through it
};

// Bar widths follow patrolBarWidth with the largest count as the maximum: 3, 6 and 0 of 6 give
// 113, 203 and 23.
TEST_F(PatrolScreensTest, RecordScreenShowsBarsAndManagesItems) {
    auto* s = show(new QVShopRoundController(patrol));
    ASSERT_TRUE(wait_until([&] { return !s->loading() && s->countRows() == 3; }));
    EXPECT_EQ(find<QVPatrolItemCell>("patrol_count_0")->barWidth(), 113);
    EXPECT_EQ(find<QVPatrolItemCell>("patrol_count_1")->barWidth(), 203);
    EXPECT_EQ(find<QVPatrolItemCell>("patrol_count_2")->barWidth(), 23);
    auto* items = find<QListWidget>("patrol_items");
    ASSERT_EQ(items->count(), 3);
    screenshot(home() + "/patrol-records.png");

    // Deleting without a selection, then selecting outside edit mode does nothing.
    ASSERT_TRUE(click("patrol_delete"));
    EXPECT_TRUE(wait_for_toast(QStringLiteral("请选择需要删除的巡查项！")));
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                      items->visualItemRect(items->item(0)).center());
    EXPECT_TRUE(s->selectedItems().isEmpty());

    // In edit mode: select 卫生 (7) and 陈列 (9), delete them in one request.
    ASSERT_TRUE(click("patrol_edit"));
    // In edit mode the edit button reads cancel.
    EXPECT_EQ(text("patrol_edit"), QStringLiteral("取消"));
    for (const QString name : {QStringLiteral("卫生"), QStringLiteral("陈列")}) {
        const auto found = items->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                          items->visualItemRect(found[0]).center());
    }
    ASSERT_EQ(s->selectedItems().size(), 2);
    // The deletion reply is set before the press, so the request sent on confirming succeeds.
    platform.answer("RemovePatrolType", "<Code>1</Code>");
    ASSERT_TRUE(click("patrol_delete"));
    auto* sheet = find<qv::plat::Dialog>("action_sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(text("sheet_title"), QStringLiteral("确定要删除吗？"));
    EXPECT_EQ(text("sheet_button_0"), QStringLiteral("确定"));
    // Button 0 of the confirmation sheet confirms.
    sheet->press(0);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("删除成功")));
    const std::string body = platform.last_body("RemovePatrolType");
    // Both selected IDs go comma-separated in one patrolID. Their order is not fixed, so either
    // order passes.
    const bool order_a = body.find("<patrolID>9,7</patrolID>") != std::string::npos;
    const bool order_b = body.find("<patrolID>7,9</patrolID>") != std::string::npos;
    EXPECT_TRUE(order_a || order_b) << body;
    EXPECT_EQ(platform.count("RemovePatrolType"), 1);

    // Leaving edit mode clears the selection.
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    ASSERT_TRUE(click("patrol_select_all"));
    EXPECT_EQ(s->selectedItems().size(), 3);
    ASSERT_TRUE(click("patrol_edit"));
    EXPECT_TRUE(s->selectedItems().isEmpty());
    EXPECT_EQ(text("patrol_edit"), QStringLiteral("编辑"));
}

TEST_F(PatrolScreensTest, AddingChecksTheNameAndTheLimit) {
    auto* s = show(new QVShopRoundController(patrol));
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    ASSERT_TRUE(click("patrol_add"));
    auto* field = find<QLineEdit>("patrol_name_field");
    ASSERT_TRUE(field->isVisible());
    // A refused name shows the character message, empties the field and sends nothing.
    ASSERT_TRUE(type("patrol_name_field", "a-b"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("请输入中文、数字或英文的组合")));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(platform.count("AddPatrolType"), 0);

    platform.answer("AddPatrolType", "<ok/>");
    // Markup characters are refused by the same rule before any request is made.
    ASSERT_TRUE(type("patrol_name_field", "<b>&1 "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("请输入中文、数字或英文的组合")));
    // setText sets the text without key events, the way an input method commits. The trailing
    // blank is trimmed, but the inner one reaches the body.
    field->setText(QStringLiteral("门店 1 "));  // typed through an input method
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("添加成功")));
    EXPECT_NE(platform.last_body("AddPatrolType").find("<patrolName>门店 1</patrolName>"),
              std::string::npos);

    // With ten types answered, the screen reloads when shown again. Add is then refused with the
    // limit message.
    platform.answer("GetPatrolTypes", items_reply(10));
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    s->hide();
    s->show();  // appears again: reloads
    ASSERT_TRUE(wait_until([&] { return find<QListWidget>("patrol_items")->count() == 10; }));
    ASSERT_TRUE(click("patrol_add"));
    EXPECT_TRUE(wait_for_toast(QStringLiteral("巡查项已达到最大条数，请删除后再添加！")));
}

// A gate a background step waits at while it is shut.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    // The test sets shut before the screen starts. reached tells the test that a thread has
    // arrived at the gate.
    bool shut = false, reached = false;
    // Opening on destruction frees a thread still waiting at the gate.
    ~Gate() { open(); }
    // Blocks the caller only while the gate is shut, noting first that it arrived; when the gate
    // is open it returns at once.
    void pass() {
        std::unique_lock l(m);
        if (!shut) return;
        reached = true;
        cv.notify_all();
        cv.wait(l, [this] { return !shut; });
    }
    void open() {
        std::lock_guard l(m);
        shut = false;
        cv.notify_all();
    }
    bool was_reached() {
        std::lock_guard l(m);
        return reached;
    }
};

// The counts of an older request that answers after a newer one do not
// replace the newer ones; a fetch that fails keeps what was shown and says
// so.
TEST_F(PatrolScreensTest, RecordScreenShowsTheNewestAnswerAndKeepsItOnFailure) {
    // The first load's item request fails, and its report of that waits
    // (outside the client's lock) until the second load has been shown.
    Gate gate;
    // The gate is shut before the screen exists, so the first load's failure message blocks in
    // pass.
    gate.shut = true;
    QVShopPatrol slow{{[] { return reinterpret_cast<sdk_server_handle>(0x20); },
                       [&gate](const QString& t) {
                           gate.pass();
                           qv::plat::show_toast(t);
                       },
                       "http://example.test/service"}};
    // An empty answer makes the first load's type request fail.
    platform.answer("GetPatrolTypes", "");
    auto* s = show(new QVShopRoundController(slow));
    // Once the gate is reached, the first load is reporting its failure. The answers are changed
    // and the screen is reloaded while that report is held.
    ASSERT_TRUE(wait_until([&] { return gate.was_reached(); }));
    platform.answer("GetPatrolAnalytics",
                    "<r><CountedHistory><i>1</i><n>卫生</n><c>5</c></CountedHistory></r>");
    platform.answer("GetPatrolTypes", items_reply(2));
    s->hide();
    s->show();  // appears again: reloads
    // The second load's single count is shown while the first load is still held.
    ASSERT_TRUE(wait_until([&] { return s->countRows() == 1; }));
    // Opening the gate lets the first load finish its report. The single count and the two types
    // stay, so the older load does not replace the newer one.
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    EXPECT_EQ(s->countRows(), 1);
    EXPECT_EQ(find<QListWidget>("patrol_items")->count(), 2);

    // When both requests fail, both messages appear and the rows shown before are kept.
    platform.answer("GetPatrolAnalytics", "");
    platform.answer("GetPatrolTypes", "");
    clear_toasts();
    s->hide();
    s->show();
    EXPECT_TRUE(wait_until([&] {
        return toasts().contains(QStringLiteral("获取巡店记录失败")) &&
               toasts().contains(QStringLiteral("获取巡查项失败"));
    })) << toasts().join(", ").toStdString();
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    EXPECT_EQ(s->countRows(), 1);
    EXPECT_EQ(find<QListWidget>("patrol_items")->count(), 2);
    delete window();  // before the client it uses
}

// The item name field closes without an add: by Escape, or by going on to
// another control.
TEST_F(PatrolScreensTest, TheItemNameFieldClosesWithoutAnAdd) {
    auto* s = show(new QVShopRoundController(patrol));
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    // Focus moves only within the active window.
    window()->activateWindow();
    // Waits for activation so the focus changes below can take place.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    auto* field = find<QLineEdit>("patrol_name_field");
    ASSERT_TRUE(click("patrol_add"));
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(type("patrol_name_field", "abc"));
    // Escape closes the field and clears what was typed.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(field->text().isEmpty());

    ASSERT_TRUE(click("patrol_add"));
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(type("patrol_name_field", "abc"));
    auto* counts = find<QListWidget>("patrol_counts");
    // A click in the counts list takes focus from the field, which closes it. processEvents lets
    // the focus change arrive.
    QTest::mouseClick(counts->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->isVisible());

    // A refused name keeps the field open for another try.
    ASSERT_TRUE(click("patrol_add"));
    ASSERT_TRUE(type("patrol_name_field", "a-b"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("请输入中文、数字或英文的组合")));
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(platform.count("AddPatrolType"), 0);
}

TEST_F(PatrolScreensTest, ElevenItemCountsWrapTheBarPictures) {
    // Eleven counts, 0 to 10, with empty IDs. The eleventh row's bar picture must equal the
    // first's, since the pictures wrap after ten.
    std::string x = "<r>";
    for (int i = 0; i < 11; ++i)
        x += "<CountedHistory><i/><n>n" + std::to_string(i) + "</n><c>" + std::to_string(i) +
             "</c></CountedHistory>";
    platform.answer("GetPatrolAnalytics", x + "</r>");
    auto* s = show(new QVShopRoundController(patrol));
    ASSERT_TRUE(wait_until([&] { return !s->loading() && s->countRows() == 11; }));
    EXPECT_EQ(find<QWidget>("patrol_count_10")
                  ->findChild<QWidget*>("patrolItemImage")
                  ->property("picture"),
              find<QWidget>("patrol_count_0")
                  ->findChild<QWidget*>("patrolItemImage")
                  ->property("picture"));
}

TEST_F(PatrolScreensTest, HistoryFiltersAndPages) {
    // Three history records: the first is kept, the second's item text matches none of the three
    // types, and the third has only one field, so one row shows.
    platform.answer(
        "GetPatrolHistory",
        "<r><ShopPatrolInfo><a/><b/><c>门口</c><d>u</d><e>卫生</e><f>2026-12-01T10:00:00.5</f>"
        "</ShopPatrolInfo><ShopPatrolInfo><a/><b/><c>仓库</c><d>u</d><e>已删除</e><f>x</f>"
        "</ShopPatrolInfo><ShopPatrolInfo><a/></ShopPatrolInfo></r>");
    auto* h = show(new QVDetailShopPatrolController(patrol, "2026-12-01T00:00:00",
                                                    "2026-12-07T23:59:59", "SN1"));
    ASSERT_TRUE(wait_until([&] { return !h->refreshing() && h->history().rows().size() == 1; }));
    // The row time drops the T and the fractional part, and the row text is the record's third
    // field.
    EXPECT_EQ(text("patrol_row_time"), "2026-12-01 10:00:00");
    EXPECT_EQ(text("patrol_row_text"), QStringLiteral("门口"));
    // The SN given to the screen goes into the request.
    EXPECT_NE(platform.last_body("GetPatrolHistory").find("<SN>SN1</SN>"), std::string::npos);

    // An empty page leaves the page index at 1, so the next more request again asks for page 2.
    platform.answer("GetPatrolHistory", "<r/>");
    ASSERT_TRUE(click("patrol_history_more"));
    ASSERT_TRUE(wait_until([&] { return !h->refreshing(); }));
    EXPECT_EQ(h->history().pageIndex(), 1u);
    ASSERT_TRUE(click("patrol_history_more"));
    ASSERT_TRUE(wait_until([&] { return !h->refreshing(); }));
    EXPECT_NE(platform.last_body("GetPatrolHistory").find("<pageIndex>2</pageIndex>"),
              std::string::npos);

    platform.answer("GetPatrolHistory",
                    "<r><ShopPatrolInfo><a/><b/><c>新</c><d/><e>陈列</e><f>2026-12-02T00:00:00</f>"
                    "</ShopPatrolInfo></r>");
    // Refreshing twice with the same newer record adds it once, on top.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(click("patrol_history_refresh"));
        ASSERT_TRUE(wait_until([&] { return !h->refreshing(); }));
    }
    ASSERT_EQ(h->history().rows().size(), 2);
    EXPECT_EQ(h->history().rows().at(0).at(2), QStringLiteral("新"));

    auto* list = find<QListWidget>("patrol_history_list");
    // A tap on a row opens the preview. deleteLater and processEvents remove it so that later
    // finds do not see it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_NE(find("patrol_preview"), nullptr);
    find("patrol_preview")->deleteLater();
    QCoreApplication::processEvents();

    // While a page is on its way the pulls wait; a failed one keeps the rows.
    platform.answer("GetPatrolHistory", "");
    platform.hold_next("GetPatrolHistory");
    ASSERT_TRUE(click("patrol_history_refresh"));
    EXPECT_FALSE(click("patrol_history_more"));
    EXPECT_FALSE(click("patrol_history_refresh"));
    platform.release();
    EXPECT_TRUE(wait_for_toast(QStringLiteral("获取巡店记录失败")));
    ASSERT_TRUE(wait_until([&] { return !h->refreshing(); }));
    EXPECT_EQ(h->history().rows().size(), 2);
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(click("patrol_history_more"));
}

// A record's picture comes from its address into its row, and a tap on the
// row shows it enlarged; a record without a usable address keeps the
// placeholder.
TEST_F(PatrolScreensTest, HistoryRowsShowTheirPicturesAndATapEnlargesOne) {
    // The cache is emptied so the row picture is fetched from this server, and it is emptied again
    // at the end.
    qv::plat::clear_remote_image_cache();
    qv::test::PictureServer pictures;
    pictures.serve("/p1.png", qv::test::PictureServer::png(QColor(30, 90, 200), 300, 200));
    // The second record's address is a file address. Its row keeps the placeholder and its loaded
    // flag stays false.
    platform.answer("GetPatrolHistory",
                    "<r><ShopPatrolInfo><a/><b/><c>门口</c><d>" +
                        pictures.url("/p1.png").toStdString() +
                        "</d><e>卫生</e><f>2026-12-01T10:00:00</f></ShopPatrolInfo>"
                        "<ShopPatrolInfo><a/><b/><c>仓库</c><d>file:///etc/hostname</d><e>卫生</e>"
                        "<f>2026-12-01T09:00:00</f></ShopPatrolInfo></r>");
    auto* h = show(
        new QVDetailShopPatrolController(patrol, "2026-12-01T00:00:00", "2026-12-07T23:59:59", ""));
    ASSERT_TRUE(wait_until([&] { return !h->refreshing() && h->history().rows().size() == 2; }));
    auto* list = find<QListWidget>("patrol_history_list");
    auto row_picture = [&](int row) {
        return list->itemWidget(list->item(row))->findChild<QLabel*>("patrol_row_picture");
    };
    // The label's loaded flag is set once its picture has arrived.
    ASSERT_TRUE(wait_until([&] { return row_picture(0)->property("remoteImageLoaded").toBool(); }));
    const QImage shown = row_picture(0)->pixmap().toImage();
    // The centre pixel is compared because the row may show the picture scaled.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(30, 90, 200));
    EXPECT_FALSE(row_picture(1)->property("remoteImageLoaded").toBool());
    EXPECT_FALSE(row_picture(1)->pixmap().isNull());  // the placeholder

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    ASSERT_NE(find("patrol_preview"), nullptr);
    auto* enlarged = find<QLabel>("patrol_preview_picture");
    ASSERT_TRUE(wait_until([&] { return enlarged->property("remoteImageLoaded").toBool(); }));
    // The preview shows the picture at its full size.
    EXPECT_EQ(enlarged->pixmap().size(), QSize(300, 200));
    screenshot(home() + "/patrol-preview.png");
    // A click on the preview closes it.
    QTest::mouseClick(find("patrol_preview"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return find("patrol_preview") == nullptr; }));
    qv::plat::clear_remote_image_cache();
}

TEST_F(PatrolScreensTest, ACameraChoiceWithoutANavigationMakesNoPicker) {
    // A picker made with nowhere to go would only be leaked.
    QVShopRoundController round(patrol);
    QVPedestrianCountingController counting(patrol);
    ASSERT_EQ(round.navigationController(), nullptr);
    round.chooseCamera();
    counting.chooseCamera();
    int pickers = 0;
    // Picker widgets are counted across the whole application, so a picker made but never shown
    // would still be found.
    for (QWidget* w : QApplication::allWidgets())
        pickers += qobject_cast<QVPatrolSelectController*>(w) != nullptr;
    EXPECT_EQ(pickers, 0);
}

TEST_F(PatrolScreensTest, PickerRowsChooseTheirOwnCamera) {
    auto* root = show(new qv::plat::Screen);
    auto* picker = new QVPatrolSelectController({{"门口", "SN1"}, {"门口", "SN2"}});
    nav()->push(picker, false);
    QSignalSpy chosen(picker, &QVPatrolSelectController::deviceChanged);
    auto* list = find<QListWidget>("patrol_camera_list");
    // The picker shows three rows: all devices, then one per camera.
    ASSERT_EQ(list->count(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(chosen.size(), 1);
    // The second argument of deviceChanged is the chosen serial. Choosing also pops the picker,
    // which leaves root on top.
    EXPECT_EQ(chosen.at(0).at(1).toString(), "SN1");
    EXPECT_EQ(nav()->top(), root);

    auto* again = new QVPatrolSelectController({{"门口", "SN1"}, {"门口", "SN2"}});
    nav()->push(again, false);
    QSignalSpy second(again, &QVPatrolSelectController::deviceChanged);
    // Search matches names, not serials: SN2 finds nothing, while the shared name finds both
    // cameras.
    ASSERT_TRUE(type("patrol_camera_search", "SN2"));
    EXPECT_EQ(find<QListWidget>("patrol_camera_list")->count(), 0);
    find<QLineEdit>("patrol_camera_search")->setText(QStringLiteral("门"));
    list = find<QListWidget>("patrol_camera_list");
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(second.size(), 1);
    // The second row of the filtered list gives SN2, so rows keep their own serials after
    // filtering.
    EXPECT_EQ(second.at(0).at(1).toString(), "SN2");
}

TEST_F(PatrolScreensTest, CountingDrawsTheRangeAndRefusesMoreThanAMonth) {
    // With no reply the chart falls back to zeros: labels 0 to 25 and zero totals, with both lines
    // still plotted.
    platform.answer("GetVcaAnalytics", "");  // no reply first
    auto* s = show(new QVPedestrianCountingController(patrol));
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    EXPECT_EQ(s->chart().valueLabels, (QStringList{"0", "5", "10", "15", "20", "25"}));
    EXPECT_EQ(text("counting_totals"), QStringLiteral("总计进：0（人）；出：0（人）"));
    EXPECT_EQ(s->plotCount(), 2);

    platform.answer("GetVcaAnalytics",
                    "<r><CountedVca><t>2026-12-01T00:00:00</t><i>5</i><o>3</o></CountedVca>"
                    "<CountedVca><t>2026-12-03T00:00:00</t><i>2</i><o>7</o></CountedVca></r>");
    // Sheet button 2 enters range mode and button 1 confirms. The second tap is the earlier day,
    // so the range runs from 1 to 3 December.
    s->datePicker();
    auto* panel = find<QVDateRangePanel>("date_panel");
    ASSERT_NE(panel, nullptr);
    panel->tapDay({2026, 12, 3});
    EXPECT_EQ(text("sheet_button_2"), QStringLiteral("选择时间段"));
    find<qv::plat::Dialog>("action_sheet")->press(2);
    panel->tapDay({2026, 12, 1});
    find<qv::plat::Dialog>("action_sheet")->press(1);
    // The chart reloads for the three days, with zero on the day without a count. Option 1's
    // second line shows the new range.
    ASSERT_TRUE(wait_until([&] { return !s->loading() && s->chart().dayLabels.size() == 3; }));
    EXPECT_EQ(s->chart().inSeries, (QStringList{"5", "0", "2"}));
    EXPECT_EQ(text("counting_totals"), QStringLiteral("总计进：7（人）；出：10（人）"));
    EXPECT_EQ(text("counting_option_1").section('\n', 1), QStringLiteral("2026-12-01至2026-12-03"));
    screenshot(home() + "/counting.png");

    s->datePicker();
    panel = find<QVDateRangePanel>("date_panel");
    // 1 October to 1 November is 31 days apart, so it is refused with a message and the start time
    // stays as it was.
    panel->tapDay({2026, 10, 1});
    find<qv::plat::Dialog>("action_sheet")->press(2);
    panel->tapDay({2026, 11, 1});
    find<qv::plat::Dialog>("action_sheet")->press(1);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("请设置时间范围在一个月以内")));
    EXPECT_EQ(s->startTime(), "2026-12-01T00:00:00");

    // Both lines off: the axes and no line.
    find<QCheckBox>("counting_in_box")->setChecked(false);
    find<QCheckBox>("counting_out_box")->setChecked(false);
    ASSERT_TRUE(wait_until([&] { return !s->loading(); }));
    // With both boxes off, no line is plotted.
    EXPECT_EQ(s->plotCount(), 0);
}

}  // namespace
