/*
 * Tests the device tree node on its own: reading and writing its record through the INFO and
 * TRANSFER commands, the appends and removals a node refuses, and how device counts and visibility
 * spread up to ancestors. It also covers channel placeholders under multi devices and the
 * references taken and dropped when children leave. Nodes come from the tree_test helpers, and
 * each test releases its roots, which release the children they still list.
 */
#include "device/device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "device/device_ref.h"
#include "device/support/tree_nodes.h"

namespace {

using tree_test::as_node;
using tree_test::new_bare_node;
using tree_test::new_node;

// Returns the record the node itself holds, not a copy, so later reads and writes show through the
// same pointer. It also checks that the read reports a size of 24.
_NODE_INFO* read_info(device_t* node, _DEVICE_COMMAND command = DEVICE_COMMAND_INFO) {
    void* record = nullptr;
    int size = -1;
    device_r(node).get_device_config(command, &record, &size);
    EXPECT_EQ(size, 24);
    return static_cast<_NODE_INFO*>(record);
}

// The device part of the INFO record; null when the node has none, as a bare placeholder does.
_NODE_DEVICE_INFO* device_record(device_t* node) {
    return static_cast<_NODE_DEVICE_INFO*>(read_info(node)->Info);
}

// A bare node reads as a placeholder with id 0 and no device record, visible and offline.
TEST(DeviceNode, NewNodeAndReads) {
    device_t* node = new_bare_node();
    _NODE_INFO* info = read_info(node);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ID, 0);
    EXPECT_EQ(info->NodeType, NODE_PLACEHOLDER);
    EXPECT_EQ(info->Info, nullptr);
    EXPECT_TRUE(node->is_valid());
    EXPECT_FALSE(node->is_online());

    // Command 2 attaches the live relay record; command 1 detaches it again.
    _NODE_INFO* with_transfer = read_info(node, DEVICE_COMMAND_TRANSFER);
    // Both commands hand out the one record the node owns, so info sees TransferInfo set and
    // cleared as well.
    EXPECT_EQ(with_transfer, info);
    ASSERT_NE(info->TransferInfo, nullptr);
    read_info(node);
    EXPECT_EQ(info->TransferInfo, nullptr);

    // Both outputs are preset to other values so that clearing them for an unknown command is
    // visible.
    void* record = node;
    int size = 99;
    device_r(node).get_device_config(static_cast<_DEVICE_COMMAND>(7), &record, &size);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(size, 0);
    // Without both outputs nothing is touched.
    record = node;
    device_r(node).get_device_config(DEVICE_COMMAND_INFO, &record, nullptr);
    EXPECT_EQ(record, node);
    node->release();
}

// A TRANSFER write copies the relay host texts into the node and takes the ports as values.
TEST(DeviceNode, RelayRecordIsCopied) {
    device_t* node = new_node(NODE_DEVICE, 3);
    char host[] = "10.0.0.1";
    _NODE_TRANSFER_INFO relay{host, 7000, nullptr, 7001, host, 7002};
    _NODE_INFO record{0, NODE_DEVICE, nullptr, &relay};
    node->set_device_config(DEVICE_COMMAND_TRANSFER, &record, sizeof(record));
    // Overwrites the caller's buffer after the write: a node that had kept the pointer would now
    // read this text.
    std::strcpy(host, "garbage!");
    const _NODE_TRANSFER_INFO* t = read_info(node, DEVICE_COMMAND_TRANSFER)->TransferInfo;
    EXPECT_STREQ(t->NATServerIP1, "10.0.0.1");
    EXPECT_EQ(int{t->NATServerPort1}, 7000);
    EXPECT_EQ(static_cast<const char*>(t->NATServerIP2), nullptr);  // packed: no reference
    EXPECT_EQ(int{t->NATServerPort2}, 7001);
    EXPECT_STREQ(t->RelayServerIP, "10.0.0.1");
    EXPECT_EQ(int{t->RelayServerPort}, 7002);
    // A command-2 write without a relay record changes nothing.
    record.TransferInfo = nullptr;
    node->set_device_config(DEVICE_COMMAND_TRANSFER, &record, sizeof(record));
    EXPECT_EQ(int{read_info(node, DEVICE_COMMAND_TRANSFER)->TransferInfo->RelayServerPort}, 7002);
    node->release();
}

// Each row makes a node with first_id, writes an INFO record of the same type with second_id, and
// checks the id read back. Devices and multi devices keep their id when 0 is written (42 stays 42)
// and take a non-zero one (42 becomes 7). Groups and channels take the written id even when it is
// 0, so 42 becomes 0.
TEST(DeviceNode, IdWriteRules) {
    struct row {
        _NODE_TYPE type;
        int first_id, second_id, expected;
    } rows[] = {
        {NODE_DEVICE, 42, 0, 42},  // a refresh without id keeps it
        {NODE_MULTI_DEVICE, 42, 0, 42}, {NODE_DEVICE, 42, 7, 7},
        {NODE_DEVICE, 0, 0, 0},         {NODE_GROUP, 42, 0, 0},  // groups and channels take any id
        {NODE_CHANNEL, 42, 0, 0},
    };
    for (const row& r : rows) {
        device_t* node = new_node(r.type, r.first_id);
        _NODE_INFO record{r.second_id, r.type, nullptr, nullptr};
        node->set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
        // The streamed type and first id name the row that failed.
        EXPECT_EQ(read_info(node)->ID, r.expected) << r.type << " " << r.first_id;
        node->release();
    }
}

// An INFO write of a device type without a device record still gives the node one with every field
// zero, and sets id 5.
TEST(DeviceNode, DeviceRecordWrites) {
    device_t* node = new_bare_node();
    _NODE_INFO bare{5, NODE_DEVICE, nullptr, nullptr};
    node->set_device_config(DEVICE_COMMAND_INFO, &bare, sizeof(bare));
    const _NODE_DEVICE_INFO empty{};
    ASSERT_NE(device_record(node), nullptr);
    EXPECT_EQ(std::memcmp(device_record(node), &empty, sizeof(empty)), 0);
    EXPECT_EQ(read_info(node)->ID, 5);

    _NODE_DEVICE_INFO d{};
    char name[] = "Front door";
    d.Name = name;
    d.SN = const_cast<char*>("SN1");
    d.Description = const_cast<char*>("desc");
    // Upgrade and Share come back exactly as written, negative values included.
    d.Upgrade = 3;
    d.Share = -1;
    _NODE_INFO record{5, NODE_MULTI_DEVICE, &d, nullptr};
    node->set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
    name[0] = 'X';  // the node keeps its own copy
    EXPECT_STREQ(device_record(node)->Name, "Front door");
    EXPECT_STREQ(device_record(node)->Description, "desc");
    EXPECT_EQ(int{device_record(node)->Upgrade}, 3);
    EXPECT_EQ(int{device_record(node)->Share}, -1);
    EXPECT_EQ(read_info(node)->NodeType, NODE_MULTI_DEVICE);

    // Writing the node's own live record back must not read freed texts.
    node->set_device_config(DEVICE_COMMAND_INFO, read_info(node), 24);
    EXPECT_STREQ(device_record(node)->Name, "Front door");

    // Each write takes every text from the new record: a null Name clears the stored name, while
    // SN, still set in d, is copied again.
    d.Name = nullptr;
    node->set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
    EXPECT_EQ(static_cast<const char*>(device_record(node)->Name), nullptr);
    EXPECT_STREQ(device_record(node)->SN, "SN1");
    node->release();
}

// A group rejects INFO writes that carry a device type or the unknown type 7, keeping its type and
// name. Had the device write gone through, name_of would show the long device name.
TEST(DeviceNode, WriteOfAnotherKindIsIgnored) {
    device_t* group = new_node(NODE_GROUP, 9, "Home");
    _NODE_DEVICE_INFO d{};
    d.Name = const_cast<char*>("a much longer device record than a group holds");
    _NODE_INFO as_device{9, NODE_DEVICE, &d, nullptr};
    group->set_device_config(DEVICE_COMMAND_INFO, &as_device, sizeof(as_device));
    EXPECT_EQ(read_info(group)->NodeType, NODE_GROUP);
    EXPECT_STREQ(tree_test::name_of(group), "Home");

    _NODE_INFO unknown{9, static_cast<_NODE_TYPE>(7), nullptr, nullptr};
    group->set_device_config(DEVICE_COMMAND_INFO, &unknown, sizeof(unknown));
    EXPECT_EQ(read_info(group)->NodeType, NODE_GROUP);
    group->release();
}

// For each child type, appending under a group that sits under a root adds 1 to both ancestors'
// device counts only for single and multi devices. Taking the child out brings the root back to 0.
TEST(DeviceNode, DeviceCountsFollowAppendAndRemoval) {
    struct row {
        _NODE_TYPE type;
        unsigned counted;
    } rows[] = {
        {NODE_DEVICE, 1},  {NODE_MULTI_DEVICE, 1}, {NODE_GROUP, 0},
        {NODE_CHANNEL, 0}, {NODE_PLACEHOLDER, 0},
    };
    for (const row& r : rows) {
        device_t* root = new_node(NODE_GROUP, 0);
        device_t* group = new_node(NODE_GROUP, 1);
        root->append_child(group);
        device_t* child = new_node(r.type, 2);
        group->append_child(child);
        EXPECT_EQ(group->get_dev_node_count(), r.counted) << r.type;
        EXPECT_EQ(root->get_dev_node_count(), r.counted) << r.type;
        EXPECT_EQ(group->get_children_count(), 1u);
        EXPECT_EQ(child->get_parent(), group);

        EXPECT_TRUE(group->delete_child_from_list(child));
        EXPECT_EQ(root->get_dev_node_count(), 0u);
        EXPECT_EQ(group->get_children_count(), 0u);
        EXPECT_EQ(child->get_parent(), nullptr);  // no link into a list it left
        // The test still holds the child after taking it out, so it releases it itself.
        child->release();
        root->release();
    }
}

// Deleting a node that is not a child, or null, returns false and leaves both counts at 1.
TEST(DeviceNode, DeleteOfAStrangerChangesNothing) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* a = new_node(NODE_DEVICE, 1);
    device_t* stranger = new_node(NODE_DEVICE, 2);
    root->append_child(a);
    EXPECT_FALSE(root->delete_child_from_list(stranger));
    EXPECT_FALSE(root->delete_child_from_list(nullptr));
    EXPECT_EQ(root->get_children_count(), 1u);
    EXPECT_EQ(root->get_dev_node_count(), 1u);
    stranger->release();
    root->release();  // releases a with it
}

// Builds root, then group under root, then cam under group, and tries four appends that
// append_child rejects without any report.
TEST(DeviceNode, AppendsThatWouldBreakTheTreeAreIgnored) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* group = new_node(NODE_GROUP, 1);
    device_t* other = new_node(NODE_GROUP, 2);
    device_t* cam = new_node(NODE_DEVICE, 3);
    root->append_child(group);
    group->append_child(cam);
    other->append_child(cam);   // still in group's list
    group->append_child(root);  // would be its own ancestor
    group->append_child(group);
    group->append_child(nullptr);
    // None of the rejected appends left a trace: other stays empty, group still lists only cam,
    // and root has no parent.
    EXPECT_EQ(other->get_all_children_count(), 0u);
    EXPECT_EQ(group->get_all_children_count(), 1u);
    EXPECT_EQ(root->get_parent(), nullptr);
    EXPECT_EQ(root->get_dev_node_count(), 1u);
    // Moving is taking out, then appending.
    EXPECT_TRUE(group->delete_child_from_list(cam));
    other->append_child(cam);
    EXPECT_EQ(cam->get_parent(), other);
    // The move shifts the count: root no longer reaches cam, while other, a separate root, counts
    // it.
    EXPECT_EQ(root->get_dev_node_count(), 0u);
    EXPECT_EQ(other->get_dev_node_count(), 1u);
    // other now lists cam, so releasing other and root lets go of every node.
    other->release();
    root->release();
}

// Child counts and indexes skip hidden children, and the device count follows: hiding c[1] takes
// both counts from 3 to 2, and index 1 then gives c[2].
TEST(DeviceNode, VisibleChildren) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = new_node(NODE_DEVICE, i + 1);
        root->append_child(c[i]);
    }
    device_r r(root);
    EXPECT_EQ(r.get_children_count(), 3u);
    EXPECT_EQ(r.get_child_at(2), c[2]);
    c[1]->set_valid(false);
    EXPECT_EQ(r.get_children_count(), 2u);
    EXPECT_EQ(root->get_dev_node_count(), 2u);
    EXPECT_EQ(r.get_child_at(0), c[0]);
    EXPECT_EQ(r.get_child_at(1), c[2]);
    EXPECT_EQ(r.get_child_at(2), nullptr);
    c[1]->set_valid(false);  // no change, no recount
    EXPECT_EQ(r.get_children_count(), 2u);

    // A hidden device that is taken out is not subtracted a second time.
    EXPECT_TRUE(root->delete_child_from_list(c[1]));
    EXPECT_EQ(root->get_dev_node_count(), 2u);
    EXPECT_EQ(r.get_children_count(), 2u);
    c[1]->release();
    root->release();
}

// With cam and mid hidden, every count above them is 0. Showing cam alone brings mid back and sets
// the valid and device counts of both ancestors to 1.
TEST(DeviceNode, BecomingVisibleShowsHiddenAncestors) {
    device_t* top = new_node(NODE_GROUP, 0);
    device_t* mid = new_node(NODE_GROUP, 1);
    device_t* cam = new_node(NODE_DEVICE, 2);
    top->append_child(mid);
    mid->append_child(cam);
    cam->set_valid(false);
    mid->set_valid(false);
    EXPECT_EQ(top->get_valid_count(), 0u);
    EXPECT_EQ(mid->get_valid_count(), 0u);
    EXPECT_EQ(top->get_dev_node_count(), 0u);

    cam->set_valid(true);
    EXPECT_TRUE(mid->is_valid());
    EXPECT_EQ(top->get_valid_count(), 1u);
    EXPECT_EQ(mid->get_valid_count(), 1u);
    EXPECT_EQ(top->get_dev_node_count(), 1u);
    EXPECT_EQ(mid->get_dev_node_count(), 1u);

    // Hiding a group keeps the devices counted below it.
    mid->set_valid(false);
    EXPECT_EQ(top->get_valid_count(), 0u);
    EXPECT_EQ(top->get_dev_node_count(), 1u);
    // A node without parent changes only its own flag.
    top->set_valid(false);
    EXPECT_FALSE(top->is_valid());
    top->release();
}

// Asking a multi device for channel 2 fills positions 0 to 2 with placeholders and returns the
// third. Placeholders are offline, parented to the device and not counted as devices, so the root
// still counts 1. A position that already exists is returned as it is.
TEST(DeviceNode, ChannelPlaceholders) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* dvr = new_node(NODE_MULTI_DEVICE, 1);
    root->append_child(dvr);
    device_r r(dvr);
    void* third = r.get_channel(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(r.get_children_count(), 3u);
    EXPECT_EQ(dvr->get_all_child_at(2), third);
    EXPECT_EQ(as_node(third)->get_parent(), dvr);
    EXPECT_EQ(as_node(third)->node_type(), NODE_PLACEHOLDER);
    EXPECT_FALSE(as_node(third)->is_online());
    EXPECT_EQ(root->get_dev_node_count(), 1u);
    EXPECT_EQ(r.get_channel(1), dvr->get_all_child_at(1));
    EXPECT_EQ(r.get_children_count(), 3u);
    // This position is out of range: the call returns null and adds no placeholders.
    EXPECT_EQ(r.get_channel(device_t::k_max_channel_position), nullptr);
    EXPECT_EQ(r.get_children_count(), 3u);

    // Single devices and groups have no channels: the call returns null and adds nothing.
    device_t* single = new_node(NODE_DEVICE, 2);
    device_t* group = new_node(NODE_GROUP, 3);
    EXPECT_EQ(device_r(single).get_channel(0), nullptr);
    EXPECT_EQ(device_r(group).get_channel(0), nullptr);
    EXPECT_EQ(single->get_all_children_count() + group->get_all_children_count(), 0u);
    single->release();
    group->release();

    // Clearing the channels releases each and leaves the device counts.
    device_t* kept = as_node(r.get_channel(0));
    kept->retain();
    r.clear_children_list();
    // A count of 1 is the test's own retain alone: the list's reference is gone and the parent
    // link is cleared.
    EXPECT_EQ(kept->ref_count(), 1);
    EXPECT_EQ(kept->get_parent(), nullptr);
    EXPECT_EQ(r.get_children_count(), 0u);
    // The root keeps dvr's 1, since the placeholders never added to it.
    EXPECT_EQ(root->get_dev_node_count(), 1u);
    kept->release();
    root->release();
}

// A placeholder turns into a counted device when an INFO write gives it type NODE_DEVICE: the root
// goes from 0 to 1 without a new append, then back to 0 when the node is taken out.
TEST(DeviceNode, PlaceholderGivenADeviceRecordIsCounted) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* spot = new_bare_node();
    root->append_child(spot);
    EXPECT_EQ(root->get_dev_node_count(), 0u);
    _NODE_INFO record{4, NODE_DEVICE, nullptr, nullptr};
    spot->set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
    EXPECT_EQ(root->get_dev_node_count(), 1u);
    EXPECT_TRUE(root->delete_child_from_list(spot));
    EXPECT_EQ(root->get_dev_node_count(), 0u);
    spot->release();
    root->release();
}

// remove_child both unlinks and releases: with the test's extra retain, group is left at a count
// of 1, and the root no longer counts cam.
TEST(DeviceNode, RemoveChildAndDestructionReleaseChildren) {
    device_t* root = new_node(NODE_GROUP, 0);
    device_t* group = new_node(NODE_GROUP, 1);
    device_t* cam = new_node(NODE_DEVICE, 2);
    root->append_child(group);
    group->append_child(cam);
    cam->retain();
    group->retain();
    device_r(root).remove_child(group);
    EXPECT_EQ(group->ref_count(), 1);
    EXPECT_EQ(root->get_dev_node_count(), 0u);
    // The last release of a node lets go of the children it still lists.
    group->release();
    // Only the test's reference to cam is left, and its link to the released group is cleared.
    EXPECT_EQ(cam->ref_count(), 1);
    EXPECT_EQ(cam->get_parent(), nullptr);
    cam->release();
    root->release();
}

// The online and valid flags read back as set on a node with no parent; release returns the count
// left, and 0 means no reference remains.
TEST(DeviceNode, OnlineFlagAndTable) {
    device_t* node = new_node(NODE_DEVICE, 1);
    device_r r(node);
    r.set_online(true);
    EXPECT_TRUE(r.is_online());
    r.set_valid(false);
    EXPECT_FALSE(r.is_valid());
    EXPECT_EQ(r.get_parent(), nullptr);
    EXPECT_EQ(r.release(), 0);
}

}  // namespace
