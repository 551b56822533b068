// The whole application in its window against the stage, after the platform
// forgot the session: the next request signs in again and the session's
// device tree is replaced while screens still show nodes of the old one.
// What they show stays readable (under AddressSanitizer a read of a freed
// node ends the test), the lists show the new tree, and the live view goes
// on with its camera.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenuBar>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/platform/background.h"
#include "app/records/playback/QVRecordDeviceListViewController.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "app/records/playback/record_node_actions.h"
#include "tests/app/support/app_window.h"

namespace qv::app {
namespace {

class ReplacedTreeTest : public qv::test::AppWindow {
protected:
    // Chooses a menu entry, as the user does.
    bool choose(const char* action) {
        auto* a = mainWindow()->menuBar()->findChild<QAction*>(QString::fromLatin1(action));
        if (a == nullptr || !a->isEnabled()) return false;
        a->trigger();
        QCoreApplication::processEvents();
        return true;
    }
    bool onTop(const QString& objectName) {
        return wait_until([&] {
            plat::Screen* top = rootNav()->top();
            return top != nullptr && top->objectName() == objectName && top->isVisible();
        });
    }
    // The n-th new sign-in is over, and so is the work that asked for it.
    bool signedInAgain(uint64_t n) {
        return wait_until([&] { return delegate().session().reloginAttempts() >= n; }, 60000) &&
               wait_until([] { return plat::background_running() == 0; }, 60000);
    }

    // The rows of a list of the record screens, as shown.
    QStringList rowTexts(const char* list) const {
        QStringList out;
        if (auto* t = shown<QListWidget>(list))
            for (int i = 0; i < t->count(); ++i) out << t->item(i)->text().trimmed();
        return out;
    }
    // Clicks the row whose text begins with name; false when there is none.
    bool clickRow(const char* list, const QString& name) {
        auto* t = shown<QListWidget>(list);
        if (t == nullptr) return false;
        for (int i = 0; i < t->count(); ++i)
            if (t->item(i)->text().trimmed().startsWith(name)) {
                QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                                  t->visualItemRect(t->item(i)).center());
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    }
};

constexpr char k_tree_rows[] = "remoteNodeListTableView";
constexpr char k_group_rows[] = "deviceListTableView";

// The record screens read their rows from the tree; the alarm list, opened
// over them, signs in again. Back on them a tap acts on the new tree: the
// record list unfolds its group, a group's device list opens the search
// form for its camera.
TEST_F(ReplacedTreeTest, TheRecordScreensShowTheNewTree) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(choose("action_records"));
    ASSERT_TRUE(onTop("QVRecordListViewController"));
    ASSERT_TRUE(click("segRemote"));
    ASSERT_TRUE(wait_until([&] { return rowTexts(k_tree_rows).size() == 2; }));
    const struct {
        const char* screen;
        std::function<bool()> open;  // from the record list
        std::function<bool()> tapAndCheck;
    } cases[] = {
        {"QVRecordListViewController", [] { return true; },
         [&] {
             return clickRow(k_tree_rows, "商店") && wait_until([&] {
                        const QStringList rows = rowTexts(k_tree_rows);
                        return rows.size() == 5 &&
                               rows.filter(QRegularExpression("^(Door|NVR|后院)")).size() == 3;
                    });
         }},
        {"QVRecordDeviceListViewController",
         [&] {
             return clickRow(k_tree_rows, "后院") &&  // a group inside 商店
                    onTop("QVRecordDeviceListViewController") &&
                    rowTexts(k_group_rows) == QStringList{"Yard"};
         },
         [&] {
             auto* list = qobject_cast<QVRecordDeviceListViewController*>(rootNav()->top());
             if (list == nullptr || !clickRow(k_group_rows, "Yard")) return false;
             auto* form = qobject_cast<QVSelectedRecordDateView*>(list->presentedScreen());
             return form != nullptr && node_name(form->selectednode.node, "") == "Yard";
         }},
    };
    uint64_t signIns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(c.open());
        ASSERT_EQ(platformControl("forget-sessions"), "ok");
        ASSERT_TRUE(choose("action_alarms"));  // its fetch signs in again
        ASSERT_TRUE(signedInAgain(++signIns));
        ASSERT_TRUE(click("nav_back"));
        ASSERT_TRUE(onTop(c.screen));
        EXPECT_TRUE(c.tapAndCheck());
    }
}

// The live view's camera came from the tree a new sign-in replaced (the
// shop-patrol right is asked for as the view opens, and signs in again): it
// goes on playing, and "连接方式" names its path.
TEST_F(ReplacedTreeTest, TheLiveViewKeepsItsCamera) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(click_row("商店"));
    ASSERT_TRUE(wait_until([&] { return row_named("Door") != nullptr; }));
    ASSERT_EQ(platformControl("forget-sessions"), "ok");
    ASSERT_TRUE(click_row("Door"));
    ASSERT_TRUE(onTop("player_screen"));
    ASSERT_TRUE(signedInAgain(1));
    auto* player = qobject_cast<player::QVPlayerViewController*>(rootNav()->top());
    ASSERT_NE(player, nullptr);
    const int pictures = player->paintView()->pictures();
    EXPECT_TRUE(wait_until([&] { return player->paintView()->pictures() > pictures + 10; }, 60000));
    ASSERT_TRUE(wait_until([&] { return click("btnConnectType"); }));
    EXPECT_TRUE(wait_until([&] { return text("labelTitel") == "Door:(中转)"; }))
        << text("labelTitel").toStdString();
}

}  // namespace
}  // namespace qv::app
