// Alerts and action sheets with their index orders, toasts, the progress
// overlay, on a real X server.

#include <gtest/gtest.h>

#include <QPointer>
#include <thread>

#include "app/platform/dialogs.h"
#include "app/platform/progress_hud.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"
#include "tests/app/support/screen_fixture.h"
#include "tests/app/support/whole_text.h"

namespace {

using namespace std::chrono_literals;
using qv::plat::Screen;
using qv::test::ScreenFixture;

class Overlays : public ScreenFixture {};

// Checks the index order an alert reports: with a cancel text the cancel button is 0 and the other
// buttons follow from 1, and without one the other buttons start at 0.
TEST_F(Overlays, AlertCancelIsIndexZeroAndOthersFollow) {
    auto* s = show(new Screen);
    int pressed = -1;
    // Fields in order are title, message, cancel text, other buttons and tag; the tag 101 comes
    // back through alert->tag().
    qv::plat::AlertContent content{QStringLiteral("提示"),
                                   QStringLiteral("确定删除设备?"),
                                   QStringLiteral("取消"),
                                   {QStringLiteral("确定")},
                                   101};
    // pressed starts at -1, a value no button index takes, so a callback that never runs fails the
    // checks.
    auto* alert = qv::plat::show_alert(s, content, [&](int i) { pressed = i; });
    EXPECT_EQ(alert->tag(), 101);
    EXPECT_EQ(text("alert_title"), QStringLiteral("提示"));
    EXPECT_EQ(text("alert_message"), QStringLiteral("确定删除设备?"));
    EXPECT_EQ(text("alert_button_0"), QStringLiteral("取消"));
    EXPECT_EQ(text("alert_button_1"), QStringLiteral("确定"));
    screenshot(home() + "/alert.png");
    // Clicking "确定" must report 1, since cancel holds 0.
    ASSERT_TRUE(click("alert_button_1"));
    EXPECT_EQ(pressed, 1);
    // The first alert is waited out, so the alert_button_0 clicked below can only be the second
    // alert's button.
    ASSERT_TRUE(wait_until([&] { return find("alert") == nullptr; }));

    // Without a cancel button the others count from 0.
    qv::plat::show_alert(s, {"", "only", "", {"OK"}, 0}, [&](int i) { pressed = i; });
    // An empty cancel text gives no cancel button, so "OK" is button 0.
    ASSERT_TRUE(click("alert_button_0"));
    EXPECT_EQ(pressed, 0);
}

// For each order, sheet_buttons builds the button list and its texts are checked by index; the
// sheet is then shown, and cancel must be drawn lowest and report its own index when clicked.
TEST_F(Overlays, ActionSheetOrdersAndCancelDrawnLast) {
    using qv::plat::SheetOrder;
    struct Case {
        SheetOrder order;
        QString destructive;
        QStringList others;
        QStringList expected;  // texts by index
    } cases[] = {
        {SheetOrder::CancelLast, "退出", {}, {"退出", "取消"}},
        {SheetOrder::CancelLast, "", {"通道1", "通道2"}, {"通道1", "通道2", "取消"}},
        {SheetOrder::CancelFirst, "", {"添加"}, {"取消", "添加"}},
    };
    auto* s = show(new Screen);
    for (const Case& c : cases) {
        // The destructive text is empty for none, as the second and third cases show. For example,
        // CancelLast with "退出" and no others gives {"退出","取消"}, and CancelFirst with "添加" gives
        // {"取消","添加"}.
        const auto buttons = qv::plat::sheet_buttons("取消", c.destructive, c.others, c.order);
        ASSERT_EQ(static_cast<int>(buttons.size()), c.expected.size());
        for (int i = 0; i < c.expected.size(); ++i) EXPECT_EQ(buttons[i].text, c.expected[i]);
        int pressed = -1;
        qv::plat::show_action_sheet(s, "title", buttons, 7, [&](int i) { pressed = i; });
        // The three cases give cancel the indexes 1, 2 and 0.
        const int cancel = c.expected.indexOf("取消");
        // Cancel is the lowest button on screen whatever its index.
        int lowest = -1, lowest_y = -1;
        for (int i = 0; i < c.expected.size(); ++i) {
            auto* b = find<QAbstractButton>(QString("sheet_button_%1").arg(i));
            ASSERT_NE(b, nullptr);
            // Buttons are compared by y in window coordinates, so they share one scale whatever
            // their parents; the largest y is the lowest on screen.
            const int y = b->mapTo(window(), QPoint(0, 0)).y();
            if (y > lowest_y) lowest_y = y, lowest = i;
        }
        // For CancelFirst this means index 0 is drawn below "添加".
        EXPECT_EQ(lowest, cancel);
        ASSERT_TRUE(click(QString("sheet_button_%1").arg(cancel)));
        EXPECT_EQ(pressed, cancel);
        // The sheet is waited out, so the next case's sheet_button_N names match only that case's
        // buttons.
        ASSERT_TRUE(wait_until([&] { return find("action_sheet") == nullptr; }));
    }
}

// Toasts asked for from a worker thread and from the UI thread both appear, and both go once the
// fixture's clock has moved 1000 ms, not one millisecond before.
TEST_F(Overlays, ToastsFromAnyThreadEachShowAndGoAfterTheirTime) {
    auto& clock = this->clock();
    show(new Screen);
    // The thread is joined before the second toast is asked for, so "登录成功" is requested first, and
    // the check at index 0 relies on that order.
    std::thread([] { qv::plat::show_toast(QStringLiteral("登录成功")); }).join();
    qv::plat::show_toast(QStringLiteral("第二条"));
    // The toast asked for from the worker need not exist when its call returns, hence the wait.
    ASSERT_TRUE(wait_until([&] { return find_all<QWidget>("toast").size() == 2; }));
    EXPECT_EQ(find_all<QLabel>("toast_label")[0]->text(), QStringLiteral("登录成功"));
    screenshot(home() + "/toast.png");
    // 999 ms is one short of the lifetime the next step shows, so both toasts must still be there.
    clock.advance(999ms);
    // Deferred deletions are delivered here, before counting, so a toast marked for deletion is
    // not counted as still showing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find_all<QWidget>("toast").size(), 2);
    clock.advance(1ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find_all<QWidget>("toast").size(), 0);
}

// A toast is as large as its text: a short one is one line, a long one
// wraps within the window, and neither is cut off.
TEST_F(Overlays, ToastsSizeToTheirText) {
    // The 480 px width bounds how wide a long toast may grow before it must wrap.
    show(new Screen, QSize(480, 800));
    struct Case {
        QString text;
        bool one_line;
    } cases[] = {{QStringLiteral("图片已保存到相册"), true},
                 {QStringLiteral("OK"), true},
                 {QString(60, QChar(0x6587)), false},
                 {QStringLiteral("first line\nsecond line"), false}};
    for (const Case& c : cases) {
        qv::plat::show_toast(c.text);
        // Toasts from earlier cases may still show, so the label is found by its text.
        ASSERT_TRUE(wait_until([&] {
            for (QLabel* l : find_all<QLabel>("toast_label"))
                if (l->text() == c.text && l->isVisible()) return true;
            return false;
        }));
        QLabel* label = nullptr;
        for (QLabel* l : find_all<QLabel>("toast_label"))
            if (l->text() == c.text) label = l;
        ASSERT_NE(label, nullptr);
        // Pending layout is processed before any size is read.
        QCoreApplication::processEvents();
        const QRect text_area = label->contentsRect();
        const QFontMetrics fm(label->font());
        // Everything the text needs at the width it was given fits.
        const QRect needed = fm.boundingRect(QRect(0, 0, text_area.width(), 100000),
                                             Qt::AlignCenter | Qt::TextWordWrap, c.text);
        EXPECT_LE(needed.height(), text_area.height()) << c.text.toStdString();
        EXPECT_LE(needed.width(), text_area.width()) << c.text.toStdString();
        // heightForWidth at the label's own width must not exceed its height, or the last wrapped
        // line would be cut.
        EXPECT_EQ(label->heightForWidth(label->width()) <= label->height(), true)
            << c.text.toStdString();
        // Under two line spacings counts as one line: the two short texts pass, and the long and
        // two-line texts need at least two.
        EXPECT_EQ(needed.height() < 2 * fm.lineSpacing(), c.one_line) << c.text.toStdString();
        EXPECT_LE(label->mapTo(window(), QPoint(label->width(), 0)).x(), window()->width());
        EXPECT_GE(label->mapTo(window(), QPoint(0, 0)).x(), 0);
    }
}

// An alert shows every line of its message: a short text as it is, a long
// one wrapped, and one longer than the window in a part of the alert that
// scrolls, the alert itself and its buttons staying within the window.
TEST_F(Overlays, AnAlertShowsItsWholeMessageWithinTheWindow) {
    QStringList many;
    // 60 lines, more than an 800 px window holds, so this case must scroll.
    for (int i = 1; i <= 60; ++i) many << QStringLiteral("第%1行 移动侦测报警").arg(i);
    const struct {
        const char* what;
        QString text;
        QSize window;
        bool scrolls;
        QSize shrunk;  // the window made smaller while the alert shows
    } cases[] = {
        {"one line", QStringLiteral("确定删除设备?"), {480, 800}, false, {}},
        {"two lines", QStringLiteral("移动侦测报警\n前门"), {480, 800}, false, {}},
        {"a long line", QString(300, QChar(0x6587)), {480, 800}, false, {}},
        {"more lines than the window holds", many.join('\n'), {480, 800}, true, {}},
        {"a text longer than the window", QString(5000, QChar(0x6587)), {480, 800}, true, {}},
        {"two lines in a small window",
         QStringLiteral("移动侦测报警\n前门"),
         {360, 300},
         false,
         {}},
        {"a long line in a window made small",
         QString(1000, QChar(0x6587)),
         {480, 800},
         true,
         {360, 400}},
    };
    // Each case gets a fresh window of its own size, deleted at the end so later find() calls see
    // only that case's widgets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* s = show(new Screen, c.window);
        int pressed = -1;
        qv::plat::show_alert(
            s,
            {QStringLiteral("提示"), c.text, QStringLiteral("取消"), {QStringLiteral("查看")}, 2},
            [&](int i) { pressed = i; });
        QCoreApplication::processEvents();
        // An empty shrunk size keeps the window as shown; otherwise it is resized under the alert,
        // and the wait lets the X server apply the new size.
        if (!c.shrunk.isEmpty()) {
            window()->resize(c.shrunk);
            ASSERT_TRUE(wait_until([&] { return window()->size() == c.shrunk; }));
        }
        auto* label = find<QLabel>("alert_message");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.text);
        // The whole text is laid out at the width the label was given...
        const QFontMetrics fm(label->font());
        const QRect needed = fm.boundingRect(QRect(0, 0, label->contentsRect().width(), 1000000),
                                             Qt::AlignCenter | Qt::TextWordWrap, c.text);
        // The label is tall enough for the whole text; shows_whole_text then checks whether it can
        // all be seen, with c.scrolls saying if scrolling is needed.
        EXPECT_LE(needed.height(), label->contentsRect().height());
        // ... and every line of it can be seen: at once, or by scrolling.
        EXPECT_TRUE(qv::test::shows_whole_text(label, c.scrolls));
        // The alert, its title and its buttons are within the window.
        for (const char* name : {"dialog_panel", "alert_title", "alert_button_0", "alert_button_1"})
            EXPECT_TRUE(qv::test::lies_within_window(find(name))) << name;
        // QV_SCREENSHOT_DIR picks the folder, else home(); spaces in the case name become dashes,
        // e.g. alert-one-line.png.
        screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) +
                   QStringLiteral("/alert-%1.png").arg(QString(c.what).replace(' ', '-')));
        ASSERT_TRUE(click("alert_button_0"));
        EXPECT_EQ(pressed, 0);
        ASSERT_TRUE(wait_until([&] { return find("alert") == nullptr; }));
        delete window();
    }
}

// The block must run off the UI thread, its relabel must reach the label while the HUD shows, and
// the finish callback runs once the HUD is gone.
TEST_F(Overlays, ProgressRunsItsBlockOffTheUiThreadRelabelsAndHides) {
    show(new Screen);
    // The block spins until release, so the HUD can be seen relabelled while still up. Both flags
    // are atomic because the worker thread touches them.
    std::atomic<bool> release{false};
    std::atomic<bool> worker_off_ui{false};
    bool done = false;
    qv::plat::ProgressHud::run(
        nullptr, QStringLiteral("正在删除设备"),
        [&](const std::function<void(QString)>& relabel) {
            worker_off_ui = !qv::plat::is_ui_thread();
            relabel(QStringLiteral("删除成功"));
            while (!release) std::this_thread::sleep_for(1ms);
        },
        [&] { done = true; });
    ASSERT_TRUE(wait_until([&] { return text("progress_label") == QStringLiteral("删除成功"); }));
    EXPECT_NE(find("progress_hud"), nullptr);
    // Only after the block returns may done be set and the HUD go.
    release = true;
    ASSERT_TRUE(wait_until([&] { return done && find("progress_hud") == nullptr; }));
    EXPECT_TRUE(worker_off_ui);

    // hide_all removes every HUD on the view.
    qv::plat::ProgressHud::showOn(nullptr, "a");
    qv::plat::ProgressHud::showOn(nullptr, "b");
    qv::plat::ProgressHud::hide_all(nullptr);
    ASSERT_TRUE(wait_until([&] { return find_all<QWidget>("progress_hud").isEmpty(); }));
}

}  // namespace
