// Node wrappers, rows and counts over a scripted tree.

#include <gtest/gtest.h>

#include "app/live/tree/project_cell_look.h"
#include "app/live/tree/tree_rows.h"
#include "app/shell/core/QVObjNode.h"
#include "tests/app/support/sdk_double.h"

namespace {

using qv::test::TreeNode;
using namespace qv::tree;

class TreeModelTest : public ::testing::Test {
protected:
    // The SDK double is shared by every test, so it is reset before each one; otherwise a tree or
    // forced error result set by one test would carry into the next.
    void SetUp() override { qv::test::sdk_double().reset(); }

    // The session's level-1 wrappers: one per child of the root.
    std::vector<QVObjNodePtr> level_one(TreeNode root) {
        auto& sdk = qv::test::sdk_double();
        sdk.set_tree(std::move(root));
        sdk_node_handle r = sdk.node_handle(sdk.root());
        std::vector<QVObjNodePtr> out;
        // The list is seeded with a pair whose first member is null and whose second is the root's
        // handle; the wrappers it gives are copied into a plain vector so tests can index them.
        for (auto& w : SortArrayFromNode({nullptr, r})) out.push_back(w);
        return out;
    }

    // Collects each row's nodeObjectName in order, so a whole row sequence is checked in one
    // expectation.
    static std::vector<QString> names(const std::vector<QVTreeViewNodePtr>& rows) {
        std::vector<QString> n;
        for (auto& r : rows) n.push_back(r->nodeObjectName);
        return n;
    }
};

// Channel ids are id*10+i, numbered 1 to 4, and the first online_channels of them are online; the
// recorder is online when any channel is. For four_channels(3, "nvr", 1): channels 30 to 33, only
// 30 online.
TreeNode four_channels(unsigned id, const char* name, int online_channels) {
    std::vector<TreeNode> ch;
    for (int i = 0; i < 4; ++i)
        ch.push_back(TreeNode::channel(id * 10 + i, "ch", i + 1, i < online_channels));
    return TreeNode::multi_device(id, name, std::string("SN") + name, ch, online_channels > 0);
}

TEST_F(TreeModelTest, WrappingSplitsGroupsFromDevicesAndNamesTheNameless) {
    auto top =
        level_one(TreeNode::group(0, "root",
                                  {
                                      TreeNode::group(1, "", {TreeNode::device(11, "cam", "SN11")}),
                                      TreeNode::device(2, "door", "SN2"),
                                      four_channels(3, "nvr", 1),
                                  }));
    ASSERT_EQ(top.size(), 3u);
    // The nameless group sorts first, and its wrapper's nodeName() reads "root" while its row
    // below is named "NULL".
    EXPECT_EQ(top[0]->nodeName(), "root");  // a node without a name
    EXPECT_EQ(top[0]->getNodeLeve(), 1);
    EXPECT_EQ(top[0]->Devices().size(), 1);
    EXPECT_EQ(top[2]->Devices().size(), 4);  // channels are devices of the wrapper
    EXPECT_TRUE(top[2]->SubGroups().empty());

    // Rows are built from the wrappers in the same order, with a group's children attached under
    // it rather than listed beside it.
    const auto rows = fillNodesArray(top);
    EXPECT_EQ(names(rows), (std::vector<QString>{"NULL", "door", "nvr"}));
    EXPECT_TRUE(rows[0]->isGroup);
    ASSERT_EQ(rows[0]->nodeChildren.size(), 1u);
    // The child row and its wrapper agree on level 2, one below the top rows.
    EXPECT_EQ(rows[0]->nodeChildren[0]->nodeLevel, 2u);
    EXPECT_EQ(rows[0]->nodeChildren[0]->qvobjNode->getNodeLeve(), 2);
}

TEST_F(TreeModelTest, RowsAreGroupsOnlineOfflineEachByName) {
    auto top = level_one(TreeNode::group(0, "root",
                                         {
                                             TreeNode::device(1, "北京门口", "SN1", true),
                                             TreeNode::device(2, "zeta", "SN2", false),
                                             TreeNode::group(3, "Shops"),
                                             TreeNode::device(4, "Abd", "SN4", true),
                                             TreeNode::group(5, "archive"),
                                             TreeNode::device(6, "abc", "SN6", true),
                                             TreeNode::device(7, "Alpha", "SN7", false),
                                         }));
    // The children are scripted out of order, so the row order below comes from sorting, not from
    // the tree.
    const auto rows = fillNodesArray(top);
    // Traced: groups first, archive before Shops because case is folded; then online devices abc,
    // Abd, 北京门口, Latin before Chinese; then offline Alpha, zeta.
    EXPECT_EQ(names(rows), (std::vector<QString>{"archive", "Shops", "abc", "Abd", "北京门口",
                                                 "Alpha", "zeta"}));
}

TEST_F(TreeModelTest, UnfoldShowsChildrenAndARebuildFoldsEveryGroup) {
    auto top = level_one(TreeNode::group(
        0, "root",
        {
            TreeNode::group(1, "A",
                            {TreeNode::device(11, "a1", "S11"), TreeNode::device(12, "a2", "S12")}),
            TreeNode::group(2, "B"),  // no children: still folds and unfolds
            TreeNode::device(3, "c", "S3"),
        }));
    auto rows = fillNodesArray(top);
    // Before any unfold only the three top rows display.
    EXPECT_EQ(fillDisplayArray(rows).size(), 3u);
    rows[0]->isExpanded = true;
    // Unfolding the empty group B is harmless and adds no rows.
    rows[1]->isExpanded = true;
    EXPECT_EQ(names(fillDisplayArray(rows)), (std::vector<QString>{"A", "a1", "a2", "B", "c"}));
    // Rebuilding rows from the same wrappers starts every group folded again, so unfold state from
    // earlier rows does not carry over.
    rows = fillNodesArray(top);
    for (auto& r : rows) EXPECT_FALSE(r->isExpanded);
    EXPECT_EQ(fillDisplayArray(rows).size(), 3u);
    // An empty wrapper list gives no rows.
    EXPECT_TRUE(fillNodesArray({}).empty());
}

TEST_F(TreeModelTest, CountsTextOfDevicesAndGroups) {
    auto& sdk = qv::test::sdk_double();
    sdk.set_tree(TreeNode::group(
        0, "root",
        {
            TreeNode::group(1, "mixed",
                            {four_channels(2, "nvr", 2), TreeNode::device(3, "cam", "S3")}),
            four_channels(4, "alone", 2),
            TreeNode::group(5, "dark", {four_channels(6, "off", 0)}),
            TreeNode::group(7, "outer",
                            {TreeNode::group(8, "inner", {four_channels(9, "deep", 2)})}),
            TreeNode::device(10, "single", "S10"),
        }));
    const TreeNode* root = sdk.root();
    // h(i) is the handle of the root's i-th child, matching the child indexes of the cases.
    auto h = [&](int i) { return sdk.node_handle(&root->children[i]); };
    const struct {
        int child;
        const char* text;
    } cases[] = {
        {0, "[2/2]"},  // a 4-channel device (2 online) directly in the group counts once
        {1, "[2/4]"},  // the device alone counts its channels
        {2, "[0/1]"},  // all channels offline: one offline device
        {3, "[2/4]"},  // deeper in a subgroup each channel counts
        {4, ""},       // single-channel cameras have no counts
    };
    for (const auto& c : cases) EXPECT_EQ(GetNodeGroupStatistics(h(c.child)), c.text) << c.child;
    // Once the SDK's online-stats call is forced to fail, even the recorder that read [2/4] gets
    // empty text.
    sdk.set_result("sdk_node_get_online_stats", SDK_ERR_PARAM);
    EXPECT_EQ(GetNodeGroupStatistics(h(1)), "");
}

TEST_F(TreeModelTest, GroupListRowsAreGroupsThenOnlineThenOffline) {
    auto& sdk = qv::test::sdk_double();
    sdk.set_tree(TreeNode::group(0, "root",
                                 {TreeNode::group(1, "G",
                                                  {
                                                      TreeNode::device(11, "off", "S11", false),
                                                      TreeNode::group(12, "sub1"),
                                                      TreeNode::device(13, "on", "S13", true),
                                                      TreeNode::group(14, "sub2"),
                                                  })}));
    // Group G's own handle is passed, so its four children are wrapped and sorted, not the root's.
    const auto rows = SortArrayFromNodeSplit({nullptr, sdk.node_handle(&sdk.root()->children[0])});
    std::vector<QString> n;
    for (auto& w : rows) n.push_back(w->nodeName());
    // Subgroups come first, then the online device, then the offline one, although the script
    // lists the offline device first.
    EXPECT_EQ(n, (std::vector<QString>{"sub1", "sub2", "on", "off"}));
    // Children of G wrap at level 1 here even though they lie one level below the root's children.
    for (auto& w : rows) EXPECT_EQ(w->getNodeLeve(), 1);
}

TEST(ProjectCellLook, ColoursFollowDrawingOrderAndTopGroupsArePlain) {
    // The colour counter persists between calls, so it is reset for the cycle to start at
    // darkgreen.
    reset_cell_colour_counter();
    // Five device cells walk four colours, and the fifth wraps back to darkgreen.
    const char* colours[] = {"darkgreen", "green", "red", "yellow", "darkgreen"};
    for (const char* c : colours) {
        const auto look = project_cell_look(2, NODE_DEVICE, true, false, 2);
        EXPECT_TRUE(look.backgroundImage.contains(QString("_%1_").arg(c))) << c;
        // These level-2 cells start their label at x 65; the level-1 group below starts at 41, 24
        // pixels less.
        EXPECT_EQ(look.label, QRect(65, 2, 205, 44));
    }
    const auto group = project_cell_look(1, NODE_GROUP, false, true, 1);
    EXPECT_EQ(group.backgroundImage, "camera list_list_bg_nor.png");
    EXPECT_EQ(group.iconImage, "camera list_list_folder_icon_unfold.png");
    EXPECT_EQ(group.label, QRect(41, 2, 205, 44));
    // The group still advanced the counter (green after darkgreen); a channel
    // is not decorated but advances it too.
    EXPECT_FALSE(project_cell_look(2, NODE_CHANNEL, true, false, 2).decorated);
    // Counter trace: after the five devices it stands at green, the group takes green, the channel
    // takes red, so this device gets yellow.
    EXPECT_TRUE(
        project_cell_look(2, NODE_DEVICE, false, false, 2).backgroundImage.contains("yellow"));
    // An offline level-1 recorder gets the server icon in its offline form.
    EXPECT_EQ(project_cell_look(1, NODE_MULTI_DEVICE, false, false, 1).iconImage,
              "camera list_list_server_icon_offline.png");
}

}  // namespace
