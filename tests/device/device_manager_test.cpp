#include "device/device_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/device.h"
#include "device/device_manager_ref.h"
#include "device/support/tree_nodes.h"

namespace {

using tree_test::as_node;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.x_new_instance(); }
    void TearDown() override { EXPECT_EQ(store.release(), 0); }

    device_t* root() const { return as_node(store.get_root()); }
    device_t* group(int id, device_t* parent) {
        device_t* g = as_node(store.get_node(id, NODE_GROUP));
        parent->append_child(g);
        return g;
    }
    // A listed device as the tree loading makes it: created, attached,
    // given its record and its serial number.
    device_t* device(int id, device_t* parent, const char* sn, _NODE_TYPE type = NODE_DEVICE) {
        device_t* d = as_node(store.get_node(id, NODE_DEVICE));
        parent->append_child(d);
        _NODE_DEVICE_INFO info{};
        info.SN = const_cast<char*>(sn);
        info.Name = const_cast<char*>(sn);
        _NODE_INFO record{id, type, &info, nullptr};
        device_r(d).set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
        store.update_sn(d, sn);
        return d;
    }

    device_manager_r store;
};

TEST_F(StoreTest, NewStore) {
    device_t* r = root();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->node_info()->ID, 0);
    EXPECT_EQ(r->node_type(), NODE_GROUP);
    EXPECT_EQ(r->get_all_children_count(), 0u);
    EXPECT_EQ(store.find_group_by_id(0), r);
    EXPECT_EQ(store.find_device_by_id(0), nullptr);  // id 0 is never a device
    EXPECT_EQ(store.get_all_device_count(), 0u);
    EXPECT_EQ(store.get_all_device_at(0), nullptr);
}

TEST_F(StoreTest, GetNodeCreatesOnceAndOnlyIndexedKinds) {
    void* g = store.get_node(5, NODE_GROUP);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(store.get_node(5, NODE_GROUP), g);
    EXPECT_EQ(store.find_group_by_id(5), g);
    EXPECT_EQ(as_node(g)->get_parent(), nullptr);  // the caller attaches it

    void* d = store.get_node(5, NODE_MULTI_DEVICE);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, g);
    EXPECT_EQ(as_node(d)->node_type(), NODE_MULTI_DEVICE);
    EXPECT_EQ(store.get_node(5, NODE_DEVICE), d);

    struct row {
        int id;
        int type;
    } refused[] = {{7, NODE_PLACEHOLDER}, {-1, NODE_DEVICE}, {-1, NODE_GROUP},
                   {0, NODE_DEVICE},      {8, NODE_CHANNEL}, {9, 7}};
    for (const row& r : refused) {
        EXPECT_EQ(store.get_node(r.id, static_cast<_NODE_TYPE>(r.type)), nullptr) << r.id;
        EXPECT_EQ(store.find_device_by_id(r.id), nullptr);
    }
    EXPECT_EQ(store.get_node(0, NODE_GROUP), store.get_root());
    // Unattached nodes still belong to the store and go with it.
}

TEST_F(StoreTest, SerialNumbers) {
    device_t* a = device(1, root(), "AB12");
    device_t* b = device(2, root(), "CD34");
    store.update_sn(b, "AB12");  // the first node recorded keeps it
    EXPECT_EQ(store.find_device_by_sn("AB12"), a);
    EXPECT_EQ(store.find_device_by_sn("ab12"), nullptr);
    EXPECT_EQ(store.find_device_by_sn("CD34"), b);
    EXPECT_EQ(store.find_device_by_sn(nullptr), nullptr);
    store.update_sn(a, nullptr);

    // Only indexed devices are recorded: a channel entry would outlive it.
    device_t* cam = device(3, root(), "EF56", NODE_MULTI_DEVICE);
    void* channel = device_r(cam).get_channel(0);
    store.update_sn(channel, "CH0");
    store.update_sn(root(), "ROOT");
    EXPECT_EQ(store.find_device_by_sn("CH0"), nullptr);
    EXPECT_EQ(store.find_device_by_sn("ROOT"), nullptr);
}

TEST_F(StoreTest, ClearInvalidDevicesWithAList) {
    device_t* home = group(4, root());
    device(1, home, "S1");
    device_t* two = device(2, home, "S2", NODE_MULTI_DEVICE);
    device_r(two).get_channel(1);
    device(3, root(), "S3");
    two->retain();
    EXPECT_EQ(store.get_all_device_count(), 3u);

    const int listed[] = {1, 3};
    store.clear_invalid_device(listed, 2);
    EXPECT_EQ(two->ref_count(), 1);  // the tree's reference is gone
    EXPECT_EQ(two->get_parent(), nullptr);
    EXPECT_EQ(two->get_all_children_count(), 0u);  // channels went with it
    two->release();
    EXPECT_EQ(store.find_device_by_id(2), nullptr);
    EXPECT_EQ(store.find_device_by_sn("S2"), nullptr);
    EXPECT_NE(store.find_device_by_sn("S1"), nullptr);
    EXPECT_NE(store.find_device_by_sn("S3"), nullptr);
    EXPECT_EQ(store.get_all_device_count(), 2u);
    EXPECT_EQ(home->get_all_children_count(), 1u);

    // A negative count lists nothing: every device goes, groups stay.
    store.clear_invalid_device(listed, -1);
    EXPECT_EQ(store.get_all_device_count(), 0u);
    EXPECT_EQ(store.find_group_by_id(4), home);
}

TEST_F(StoreTest, ClearInvalidDevicesWithoutAListEmptiesTheTree) {
    device_t* home = group(4, root());
    device(1, home, "S1");
    device(2, root(), "S2");
    store.get_node(9, NODE_DEVICE);  // never attached
    store.clear_invalid_device(nullptr, 0);
    EXPECT_EQ(root()->get_all_children_count(), 0u);
    EXPECT_EQ(root()->get_dev_node_count(), 0u);
    EXPECT_EQ(store.find_device_by_id(1), nullptr);
    EXPECT_EQ(store.find_device_by_id(9), nullptr);
    EXPECT_EQ(store.find_device_by_sn("S2"), nullptr);
    // The released group must not be answered to the next reload.
    EXPECT_EQ(store.find_group_by_id(4), nullptr);
    EXPECT_EQ(store.find_group_by_id(0), root());
    // The next reload builds afresh on the same store.
    device_t* again = group(4, root());
    device(1, again, "S1");
    EXPECT_EQ(store.get_all_device_count(), 1u);
}

TEST_F(StoreTest, ClearInvalidGroups) {
    device_t* four = group(4, root());
    device_t* six = group(6, root());
    device_t* eight = group(8, six);
    device(7, six, "S7");
    device(9, eight, "S9");
    device(10, four, "S10");
    EXPECT_EQ(store.get_all_device_count(), 3u);

    store.clear_invalid_group(nullptr, 0);
    const int listed[] = {4};
    store.clear_invalid_group(listed, 0);
    EXPECT_EQ(store.find_group_by_id(6), six);

    store.clear_invalid_group(listed, 1);
    EXPECT_EQ(store.find_group_by_id(6), nullptr);
    EXPECT_EQ(store.find_group_by_id(8), nullptr);
    EXPECT_EQ(store.find_device_by_id(7), nullptr);
    EXPECT_EQ(store.find_device_by_id(9), nullptr);
    EXPECT_EQ(store.find_device_by_sn("S9"), nullptr);
    EXPECT_EQ(store.find_group_by_id(4), four);
    EXPECT_EQ(store.find_device_by_sn("S10"), store.find_device_by_id(10));
    EXPECT_EQ(root()->get_all_children_count(), 1u);
    EXPECT_EQ(store.get_all_device_count(), 1u);

    // The next reload lists device 9 again: it must come back as a new node.
    device_t* nine = as_node(store.get_node(9, NODE_DEVICE));
    EXPECT_EQ(nine->get_parent(), nullptr);
    root()->append_child(nine);
    EXPECT_EQ(store.get_all_device_count(), 2u);
}

// Clearing groups keeps the serial numbers of the devices made as single
// devices, and drops those of devices made otherwise, whichever group
// holds them.
TEST_F(StoreTest, GroupClearKeepsSerialsOfSingleDevicesOnly) {
    device_t* two = group(2, root());
    device(10, two, "S10");
    device_t* multi = as_node(store.get_node(11, NODE_MULTI_DEVICE));
    two->append_child(multi);
    store.update_sn(multi, "S11");
    ASSERT_EQ(store.find_device_by_sn("S11"), multi);
    const int listed[] = {2};
    store.clear_invalid_group(listed, 1);
    EXPECT_EQ(store.find_device_by_sn("S10"), store.find_device_by_id(10));
    EXPECT_EQ(store.find_device_by_sn("S11"), nullptr);
    EXPECT_EQ(store.find_device_by_id(11), multi);

    // Without such a device nothing is dropped.
    store.delete_node(11);
    store.clear_invalid_group(listed, 1);
    EXPECT_EQ(store.find_device_by_sn("S10"), store.find_device_by_id(10));
}

TEST_F(StoreTest, DeleteNode) {
    device_t* six = group(6, root());
    device(7, six, "S7");
    device(8, root(), "S8");
    store.delete_node(0);
    store.delete_node(12345);
    EXPECT_EQ(store.get_all_device_count(), 2u);

    store.delete_node(8);
    EXPECT_EQ(store.find_device_by_id(8), nullptr);
    EXPECT_EQ(store.find_device_by_sn("S8"), nullptr);
    EXPECT_EQ(store.get_all_device_count(), 1u);

    store.delete_node(6);
    EXPECT_EQ(store.find_group_by_id(6), nullptr);
    EXPECT_EQ(store.find_device_by_id(7), nullptr);
    EXPECT_EQ(store.find_device_by_sn("S7"), nullptr);
    EXPECT_EQ(root()->get_all_children_count(), 0u);
    EXPECT_EQ(store.get_all_device_count(), 0u);
}

TEST_F(StoreTest, DeviceAtWalksAcrossGroups) {
    device_t* first = group(1, root());
    device_t* second = group(2, root());
    device_t* d[5];
    for (int i = 0; i < 3; ++i) d[i] = device(10 + i, first, "A");
    for (int i = 3; i < 5; ++i) d[i] = device(10 + i, second, "B");
    device_t* loose = device(20, root(), "C");
    EXPECT_EQ(store.get_all_device_count(), 6u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(store.get_all_device_at(i), d[i]) << i;
    EXPECT_EQ(store.get_all_device_at(5), loose);
    EXPECT_EQ(store.get_all_device_at(6), nullptr);
    EXPECT_EQ(store.get_all_device_at(0x80000000u), nullptr);

    // Hidden devices are skipped and not counted.
    d[1]->set_valid(false);
    EXPECT_EQ(store.get_all_device_count(), 5u);
    EXPECT_EQ(store.get_all_device_at(1), d[2]);
    EXPECT_EQ(store.get_all_device_at(2), d[3]);
}

TEST_F(StoreTest, WalksBeyondTheOldQueueLimit) {
    // More nodes than a fixed 10,240-entry walk queue could hold.
    device_t* big = group(1, root());
    for (int i = 0; i < 10300; ++i) device(100 + i, big, nullptr);
    EXPECT_EQ(store.get_all_device_count(), 10300u);
    EXPECT_TRUE(store.sort(nullptr, SORT_MODE_DEFAULT));
    EXPECT_TRUE(store.filter(nullptr, "x"));
    EXPECT_EQ(store.get_all_device_count(), 10300u);  // nameless devices stay visible
    store.delete_node(1);
    EXPECT_EQ(store.get_all_device_count(), 0u);
    EXPECT_EQ(store.find_device_by_id(100), nullptr);
}

TEST_F(StoreTest, LockIsRecursiveAndReloadsExcludeReaders) {
    store.lock();
    store.lock();
    device(1, root(), "S1");
    EXPECT_EQ(store.get_all_device_count(), 1u);
    store.unlock();
    store.unlock();

    // A reader walking and sorting while reloads replace the whole tree:
    // under the sanitizers any unlocked overlap shows as a fault.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            store.sort(nullptr, SORT_MODE_DEFAULT);
            const unsigned n = store.get_all_device_count();
            for (unsigned i = 0; i <= n; ++i) store.get_all_device_at(i);
            store.find_device_by_sn("S3");
        }
    });
    for (int round = 0; round < 200; ++round) {
        store.lock();
        store.clear_invalid_device(nullptr, 0);
        device_t* g = group(2, root());
        for (int i = 0; i < 5; ++i) device(10 + i, i % 2 ? g : root(), "S3");
        const int groups[] = {2};
        store.clear_invalid_group(groups, 1);
        store.unlock();
    }
    done = true;
    reader.join();
}

}  // namespace

namespace {

// Nodes that leave the tree while a reader (a tree handle) is counted stay
// allocated and marked; the last reader's removal frees them. Without
// readers they go at once.
TEST_F(StoreTest, NodesLeavingUnderReadersAreRetiredUntilTheLastGoes) {
    device_t* nvr = device(2, root(), "SN2", NODE_MULTI_DEVICE);
    const _NODE_CHANNEL_INFO two[] = {{1, const_cast<char*>("Front")},
                                      {2, const_cast<char*>("Back")}};
    store.set_channels(nvr, two, 2, true);
    ASSERT_EQ(nvr->get_all_children_count(), 3u);  // a placeholder at 0
    device_t* placeholder = nvr->get_all_child_at(0);
    device_t* front = nvr->get_all_child_at(1);
    device_t* back = nvr->get_all_child_at(2);
    placeholder->retain();  // watched past the tree's reference
    back->retain();

    store.add_reader();
    store.add_reader();
    // The same list again keeps every node; a shorter one retires the rest.
    store.set_channels(nvr, two, 2, true);
    EXPECT_EQ(nvr->get_all_child_at(1), front);
    EXPECT_EQ(nvr->get_all_child_at(2), back);
    store.set_channels(nvr, two, 1, true);
    EXPECT_EQ(nvr->get_all_children_count(), 2u);
    EXPECT_EQ(nvr->get_all_child_at(1), front);
    EXPECT_TRUE(back->is_retired());
    EXPECT_EQ(back->get_parent(), nullptr);
    EXPECT_FALSE(front->is_retired());
    // A sort drops the placeholder: retired as well.
    store.sort(nvr, SORT_MODE_DEFAULT);
    EXPECT_TRUE(placeholder->is_retired());

    store.remove_reader();
    EXPECT_EQ(back->retain(), 3);  // still held by the store
    back->release();
    store.remove_reader();
    EXPECT_EQ(back->release(), 0);  // the store let go: ours was the last
    EXPECT_EQ(placeholder->release(), 0);

    // Without readers a vanished channel goes at once.
    device_t* gone = nvr->get_all_child_at(0);
    gone->retain();
    store.set_channels(nvr, nullptr, 0, true);
    EXPECT_FALSE(gone->is_retired());
    EXPECT_EQ(gone->release(), 0);
}

}  // namespace
