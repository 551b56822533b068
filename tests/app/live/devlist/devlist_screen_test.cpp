// The group list screen under Xvfb.

#include <QLineEdit>
#include <QTest>

#include "app/live/devlist/QVDevListController.h"
#include "app/live/tree/tree_rows.h"
#include "tests/app/live/tree/tree_screen_support.h"

namespace {

using namespace qv::test;
using namespace std::chrono_literals;

// The signed-in tree gives group G four children of mixed kinds and order: an offline camera, a
// subgroup holding one camera, an online camera and an empty subgroup. The root also holds a
// camera outside G.
class DevListTest : public DeviceScreenFixture {
protected:
    void SetUp() override {
        DeviceScreenFixture::SetUp();
        auto off = TreeNode::device(21, "offcam", "SN00000000021", false);
        auto on = TreeNode::device(22, "oncam", "SN00000000022", true);
        // Only the online camera gets an address, and the search test later finds it by its port
        // text.
        on.uri = "10.2.2.22:7022";
        signIn(TreeNode::group(
            0, "root",
            {
                TreeNode::group(
                    1, "G",
                    {off,
                     TreeNode::group(2, "sub1", {TreeNode::device(23, "inner", "SN00000000023")}),
                     on, TreeNode::group(3, "sub2")}),
                TreeNode::device(4, "door", "SN00000000004"),
            }));
    }

    // Builds a list screen for group G from the delegate's tree handle and the node handle of the
    // root's first child, then pushes and shows it. Every test here uses the default actor value.
    QVDevListController* open_group(int64_t actor = 0x800 | 0x800000) {
        auto* s = new QVDevListController(actor);
        s->initDevArray(qv::tree::SortArrayFromNodeSplit(
            {delegate().GetTreeHandle(),
             sdk_double().node_handle(&sdk_double().root()->children[0])}));
        return show(s);
    }
};

TEST_F(DevListTest, SubgroupsThenOnlineThenOffline) {
    open_group();
    // Subgroups come first in tree order, then online cameras, then offline ones, regardless of
    // their order inside G.
    EXPECT_EQ(row_names(), (std::vector<QString>{"sub1", "sub2", "oncam", "offcam"}));
}

TEST_F(DevListTest, SubgroupOpensANestedListAndBackLeavesTheOuterOne) {
    auto* outer = open_group();
    // row_0 is sub1: opening it pushes a second list showing only sub1's camera, with the same
    // actor as the outer list.
    ASSERT_TRUE(click("row_0"));
    auto* inner = qobject_cast<QVDevListController*>(nav()->top());
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner, outer);
    EXPECT_EQ(row_names(), std::vector<QString>{"inner"});
    EXPECT_EQ(inner->deviceActor(), outer->deviceActor());
    // Popping without animation must bring back the outer list with its rows unchanged.
    ASSERT_TRUE(nav()->pop(false));
    EXPECT_EQ(row_names(), (std::vector<QString>{"sub1", "sub2", "oncam", "offcam"}));
}

TEST_F(DevListTest, ANestedListShowsItsRowsThoughItsSearchFieldTakesTheFocus) {
    open_group();
    // In an active window the focus follows the clicked row onto the pushed
    // list, whose first field takes it.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    ASSERT_TRUE(click("row_0"));
    // Waits for the push, then drains pending events so the focus has moved before it is checked.
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 2; }));
    QCoreApplication::processEvents();
    auto* field = shown<QLineEdit>("textSearch");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(row_names(), std::vector<QString>{"inner"});
    // The user's own click into the field starts a search, as before.
    field->clearFocus();
    // A real mouse click on the field, unlike the focus it gained from the push, enters search
    // mode and empties the rows until cancel brings them back.
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(row_names().empty());
    ASSERT_TRUE(click("btnCancelSearch"));
    EXPECT_EQ(row_names(), std::vector<QString>{"inner"});
}

TEST_F(DevListTest, SearchCoversTheWholeAccountAndTheAddressText) {
    open_group();
    // The search also matches address text, so the port finds oncam. It covers the whole account,
    // so "DOOR" finds a camera outside G despite the different case.
    ASSERT_TRUE(type("textSearch", "7022"));  // a port
    ASSERT_TRUE(click("btnSearch"));
    EXPECT_EQ(row_names(), std::vector<QString>{"oncam"});
    ASSERT_TRUE(type("textSearch", "DOOR"));  // outside this group
    ASSERT_TRUE(click("btnSearch"));
    EXPECT_EQ(row_names(), std::vector<QString>{"door"});
}

TEST_F(DevListTest, RowGoesOnlyWhenThePlatformAcceptedTheUnbind) {
    open_group();
    // With a nonzero unbind result the row must stay once the progress indicator has closed.
    sdk_double().set_result("sdk_server_unbind_device", 0x70000E);
    // btnDelete_2 is the third row, oncam, and alert_button_1 is the alert button that goes on to
    // the unbind call.
    ASSERT_TRUE(click("btnDelete_2"));  // oncam
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
    ASSERT_TRUE(click("alert_button_1"));
    ASSERT_TRUE(wait_until([&] { return sdk_double().count("sdk_server_unbind_device") == 1; }));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
    EXPECT_EQ(row_names(), (std::vector<QString>{"sub1", "sub2", "oncam", "offcam"}));

    sdk_double().set_result("sdk_server_unbind_device", 0);
    ASSERT_TRUE(click("btnDelete_2"));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
    ASSERT_TRUE(click("alert_button_1"));
    // With a zero result the oncam row is removed and the remaining order is kept.
    ASSERT_TRUE(wait_until([&] { return row_names().size() == 3; }));
    EXPECT_EQ(row_names(), (std::vector<QString>{"sub1", "sub2", "offcam"}));
    // The unbind call's second argument is oncam's node id as text.
    EXPECT_EQ(sdk_double().last("sdk_server_unbind_device")->args.at(1), "22");
}

TEST_F(DevListTest, OfflineCameraShowsTheMessage) {
    open_group();
    // row_3 is offcam: it only shows the toast. The toast must be gone before row_2 (oncam) is
    // clicked, and exactly one player request results, for oncam.
    ASSERT_TRUE(click("row_3"));
    ASSERT_TRUE(wait_for_toast("设备不在线"));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("toast") == nullptr; }));
    ASSERT_TRUE(click("row_2"));
    ASSERT_EQ(qv::live::player_requests().size(), 1);
    EXPECT_EQ(sdk_double().node(qv::live::player_requests()[0].node.node)->name, "oncam");
}

}  // namespace
