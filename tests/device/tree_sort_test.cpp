/*
 * Tests ordering and filtering of the device tree. sort_children puts groups first, then online
 * devices, then offline ones, each part in the order node_name_less gives; sort_tree does the same
 * at every level. filter_tree and filter_children mark nodes valid or not by matching text
 * case-sensitively against name or serial number. They keep the ancestors of matches visible and
 * update the visible-child and device counts. The last test sends the same calls through the
 * device store, either for one node or for the whole tree.
 */
#include "device/tree_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_manager_ref.h"
#include "device/support/tree_nodes.h"

namespace {

using tree_test::as_node;
using tree_test::child_names;
using tree_test::new_bare_node;
using tree_test::new_node;

// Every node gets id 1, because the tests look only at names, online state and serials. Appending
// sets the list order that the sort then changes.
device_t* add(device_t* parent, _NODE_TYPE type, const char* name, bool online = false,
              const char* sn = nullptr) {
    device_t* n = new_node(type, 1, name, sn);
    n->set_online(online);
    parent->append_child(n);
    return n;
}

// Online "a" comes ahead of offline "b" even though both follow the groups. The visible-child
// count is 4, while the device count covers only the 2 devices.
TEST(TreeSort, GroupsThenOnlineThenOffline) {
    device_t* root = new_node(NODE_GROUP, 0);
    add(root, NODE_DEVICE, "b", false);
    add(root, NODE_GROUP, "z");
    add(root, NODE_DEVICE, "a", true);
    add(root, NODE_GROUP, "Y");
    EXPECT_TRUE(sort_children(root));
    EXPECT_EQ(child_names(root), "Y,z,a,b");
    EXPECT_EQ(root->get_children_count(), 4u);
    EXPECT_EQ(root->get_dev_node_count(), 2u);
    root->release();
}

// The keys compare as "Alpha", "Garage10", "Garage2" and "zeta". "Garage10" precedes "Garage 2"
// because the space is dropped and '1' < '2'. The converted names ("cc", "zg") come after the
// plain and empty names, followed by the non-UTF-8 name and then the null name, shown as "-".
TEST(TreeSort, NameOrderWithinAPart) {
    device_t* root = new_node(NODE_GROUP, 0);
    // Offline devices only, so that the name order alone decides.
    const char* names[] = {
        "zeta",
        "",
        "\xE4\xB8\xAD\xE5\x9B\xBD" /* zg */,
        "\xFF" /* not UTF-8 */,
        "Alpha",
        "\xE9\x95\xBF\xE5\x9F\x8E" /* cc */,
        "Garage 2",
        "Garage10",
    };
    for (const char* n : names) add(root, NODE_DEVICE, n);
    add(root, NODE_DEVICE, nullptr);
    sort_children(root);
    const std::string expected = std::string("Alpha,Garage10,Garage 2,zeta,,") +
                                 "\xE9\x95\xBF\xE5\x9F\x8E,\xE4\xB8\xAD\xE5\x9B\xBD,\xFF,-";
    EXPECT_EQ(child_names(root), expected);

    // The per-comparison order agrees with the order the cached keys gave.
    for (unsigned i = 0; i + 1 < root->get_all_children_count(); ++i) {
        const device_t* a = root->get_all_child_at(i);
        const device_t* b = root->get_all_child_at(i + 1);
        EXPECT_FALSE(node_name_less(b, a)) << i;
    }
    EXPECT_TRUE(node_name_less(root->get_all_child_at(0), root->get_all_child_at(1)));
    root->release();
}

// Spaces are dropped from keys, so "ab c" and "abc" give the same key and neither is less.
TEST(TreeSort, EqualKeysDecideNothing) {
    device_t* a = new_node(NODE_DEVICE, 1, "ab c");
    device_t* b = new_node(NODE_DEVICE, 2, "abc");
    EXPECT_FALSE(node_name_less(a, b));
    EXPECT_FALSE(node_name_less(b, a));
    a->release();
    b->release();
}

// Channels get names "2", "10" and "1" and sort as text to "1,10,2". Channel 0 gets no record and
// counts as a child before the sort, but it is dropped from the list afterwards.
TEST(TreeSort, ChannelsAndPlaceholders) {
    device_t* dvr = new_node(NODE_MULTI_DEVICE, 1);
    device_r r(dvr);
    const char* names[] = {"2", "10", "1"};
    for (unsigned i = 0; i < 3; ++i) {
        _NODE_CHANNEL_INFO c{static_cast<int32_t>(i + 1), const_cast<char*>(names[i])};
        _NODE_INFO record{1, NODE_CHANNEL, &c, nullptr};
        as_node(r.get_channel(i + 1))->set_device_config(DEVICE_COMMAND_INFO, &record, 24);
    }
    device_t* placeholder = as_node(r.get_channel(0));
    // The extra reference keeps the placeholder alive after the sort lets go of it, so its count
    // and cleared parent can still be checked.
    placeholder->retain();
    EXPECT_EQ(r.get_children_count(), 4u);
    sort_children(dvr);
    EXPECT_EQ(child_names(dvr), "1,10,2");
    EXPECT_EQ(r.get_children_count(), 3u);
    // The placeholder left out of the list is released, not leaked.
    EXPECT_EQ(placeholder->ref_count(), 1);
    EXPECT_EQ(placeholder->get_parent(), nullptr);
    placeholder->release();
    dvr->release();

    device_t* empty = new_node(NODE_MULTI_DEVICE, 2);
    device_r(empty).get_channel(1);
    sort_children(empty);  // nothing to order: the placeholders stay
    EXPECT_EQ(empty->get_all_children_count(), 2u);
    empty->release();
}

// Sorting a root with no children still succeeds. Afterwards each level is ordered by its own
// rules: the group "a" before "g" and the device "d" at the top, "inner" before "dvr", and
// channels by name.
TEST(TreeSort, WholeTree) {
    device_t* root = new_node(NODE_GROUP, 0);
    EXPECT_TRUE(sort_tree(root));
    device_t* g = add(root, NODE_GROUP, "g");
    device_t* inner = add(g, NODE_GROUP, "inner");
    add(inner, NODE_DEVICE, "y");
    add(inner, NODE_DEVICE, "x");
    device_t* dvr = add(g, NODE_MULTI_DEVICE, "dvr");
    add(dvr, NODE_CHANNEL, "b");
    add(dvr, NODE_CHANNEL, "a");
    add(root, NODE_DEVICE, "d");
    add(root, NODE_GROUP, "a");
    EXPECT_TRUE(sort_tree(root));
    EXPECT_EQ(child_names(root), "a,g,d");
    EXPECT_EQ(child_names(g), "inner,dvr");
    EXPECT_EQ(child_names(inner), "x,y");
    EXPECT_EQ(child_names(dvr), "a,b");
    root->release();
}

// Root > Home > {Cam 1, Yard}, Root > Office > Desk, Root > Loose.
struct filter_tree_fixture {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* home = add(root, NODE_GROUP, "Home");
    device_t* cam = add(home, NODE_DEVICE, "Cam 1", true, "SN-1");
    device_t* yard = add(home, NODE_DEVICE, "Yard", true, "SN-2");
    device_t* office = add(root, NODE_GROUP, "Office");
    device_t* desk = add(office, NODE_MULTI_DEVICE, "Desk", false, "SN-3");
    device_t* loose = add(root, NODE_DEVICE, "Loose", false, "SN-4");
    ~filter_tree_fixture() { root->release(); }
};

// "Cam" shows the camera and its group Home and hides the rest, including Desk's placeholder
// channel. The root then counts one visible device and one visible child.
TEST(TreeFilter, WholeTreeMatchShowsAncestors) {
    filter_tree_fixture t;
    device_t* placeholder = as_node(device_r(t.desk).get_channel(0));
    EXPECT_TRUE(filter_tree(t.root, "Cam"));
    EXPECT_TRUE(t.home->is_valid());
    EXPECT_TRUE(t.cam->is_valid());
    EXPECT_FALSE(t.yard->is_valid());
    EXPECT_FALSE(t.office->is_valid());
    EXPECT_FALSE(t.desk->is_valid());
    EXPECT_FALSE(t.loose->is_valid());
    EXPECT_FALSE(placeholder->is_valid());
    EXPECT_EQ(t.root->get_dev_node_count(), 1u);
    EXPECT_EQ(t.root->get_children_count(), 1u);

    // Case-sensitive: "cam" matches nothing but a serial number.
    filter_tree(t.root, "cam");
    EXPECT_FALSE(t.cam->is_valid());
    EXPECT_EQ(t.root->get_dev_node_count(), 0u);
    filter_tree(t.root, "SN-4");
    EXPECT_TRUE(t.loose->is_valid());
    EXPECT_EQ(t.root->get_dev_node_count(), 1u);

    // A null text shows everything again, placeholders included.
    filter_tree(t.root, nullptr);
    for (device_t* n : {t.home, t.cam, t.yard, t.office, t.desk, t.loose, placeholder})
        EXPECT_TRUE(n->is_valid());
    EXPECT_EQ(t.root->get_dev_node_count(), 4u);
    EXPECT_EQ(t.root->get_children_count(), 3u);
}

// A group whose own name matches is shown without its children. A matching channel shows its
// device and that device's group, counting one device.
TEST(TreeFilter, MatchingGroupAloneAndChannels) {
    filter_tree_fixture t;
    add(t.desk, NODE_CHANNEL, "Door");
    filter_tree(t.root, "Office");
    EXPECT_TRUE(t.office->is_valid());
    EXPECT_FALSE(t.desk->is_valid());  // children of a matching group stay hidden
    filter_tree(t.root, "Door");
    EXPECT_TRUE(t.desk->is_valid());  // a matching channel shows its device
    EXPECT_TRUE(t.office->is_valid());
    EXPECT_EQ(t.root->get_dev_node_count(), 1u);
}

// A device with an empty name or no serial stays visible whatever the text, while a device that
// has both is hidden on a mismatch. A group without a name is matched as empty. Empty text shows
// everything; a null node, or a root without children, makes the call return false.
TEST(TreeFilter, DevicesWithoutNameOrSerialStayVisible) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* no_name = add(root, NODE_DEVICE, "", false, "SN-9");
    device_t* no_sn = add(root, NODE_DEVICE, "Named", false, nullptr);
    device_t* both = add(root, NODE_DEVICE, "Named", false, "SN-8");
    device_t* group = add(root, NODE_GROUP, nullptr);
    EXPECT_TRUE(filter_children(root, "zzz"));
    EXPECT_TRUE(no_name->is_valid());
    EXPECT_TRUE(no_sn->is_valid());
    EXPECT_FALSE(both->is_valid());
    EXPECT_FALSE(group->is_valid());  // a missing group name counts as empty
    filter_children(root, "");
    EXPECT_TRUE(both->is_valid());
    EXPECT_TRUE(group->is_valid());
    EXPECT_FALSE(filter_children(nullptr, "x"));
    root->release();

    device_t* bare = new_node(NODE_GROUP, 0);
    EXPECT_FALSE(filter_tree(bare, "x"));
    bare->release();
}

// A null node makes filter and sort act on the whole tree from the root, while a given node acts
// on that node's children. Filtering an empty tree returns false. Nodes from get_node are appended
// by hand and given their records afterwards.
TEST(TreeSort, StoreRoutesNodeAndWholeTree) {
    device_manager_r store;
    store.x_new_instance();
    device_t* root = as_node(store.get_root());
    EXPECT_FALSE(store.filter(nullptr, "x"));  // an empty tree
    device_t* g = as_node(store.get_node(3, NODE_GROUP));
    root->append_child(g);
    device_t* d = as_node(store.get_node(4, NODE_DEVICE));
    root->append_child(d);
    for (device_t* n : {g, d}) {
        _NODE_INFO record{n == g ? 3 : 4, n->node_type(), nullptr, nullptr};
        n->set_device_config(DEVICE_COMMAND_INFO, &record, 24);
    }
    add(g, NODE_DEVICE, "b", false, "s1");
    add(g, NODE_DEVICE, "a", false, "s2");
    EXPECT_TRUE(store.sort(g, SORT_MODE_DEFAULT));
    EXPECT_EQ(child_names(g), "a,b");
    EXPECT_TRUE(store.sort(nullptr, SORT_MODE_DEFAULT));
    EXPECT_EQ(root->get_all_child_at(0), g);
    EXPECT_TRUE(store.filter(g, "a"));
    EXPECT_EQ(g->get_children_count(), 1u);
    EXPECT_TRUE(store.filter(nullptr, nullptr));
    EXPECT_EQ(g->get_children_count(), 2u);
    EXPECT_EQ(store.release(), 0);
}

}  // namespace
