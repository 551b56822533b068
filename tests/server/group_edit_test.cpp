// Group and device editing against the simulated platform: what goes on
// the wire, and that only a new group reaches the cached tree.

#include <gtest/gtest.h>

#include <string>

#include "server/websvc_errors.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::val;
using websvc_test::WebsvcTreeTest;

// Every test starts signed in and with the group list loaded into tree_. An ASSERT failing in
// SetUp stops the test before it compares anything against a tree that was never filled.
class GroupEditTest : public WebsvcTreeTest {
protected:
    void SetUp() override {
        WebsvcTreeTest::SetUp();
        ASSERT_EQ(sign_in(), answer(0, true));
        // This load brings in groups 5 and 6, which the tests below look up by id.
        ASSERT_EQ(run([&](callback_m* d) { ws_.get_group_list(d); }), answer(0, true));
    }

    // Every node below the root: id, type, parent's id, name.
    std::string snapshot() const {
        // The text includes the root's own entry first. Nodes follow in depth-first order as
        // "id:type<parent ", so equal snapshots mean no node was added, removed, moved or retyped.
        std::string out;
        walk(tree_.get_root(), 0, out);
        return out;
    }
    // A node without an info record is written with id and type -1, and its children then show -1
    // as their parent.
    static void walk(void* node, int parent, std::string& out) {
        const device_r n(node);
        void* record = nullptr;
        int size = 0;
        n.get_device_config(DEVICE_COMMAND_INFO, &record, &size);
        const auto* info = static_cast<_NODE_INFO*>(record);
        const int id = info ? val(info->ID) : -1;
        out += std::to_string(id) + ":" + std::to_string(info ? val(info->NodeType) : -1) + "<" +
               std::to_string(parent) + " ";
        // Children recurse with this node's id as their parent. A node that moved therefore
        // changes the text even when the set of ids stays the same.
        for (unsigned int i = 0; i < n.get_children_count(); ++i) walk(n.get_child_at(i), id, out);
    }
    // This assumes the node has an info record whose Info points at a group record. A null Name
    // comes back as "(null)" so it can be compared as a string.
    std::string group_name(void* group) const {
        void* record = nullptr;
        int size = 0;
        device_r(group).get_device_config(DEVICE_COMMAND_INFO, &record, &size);
        const char* name =
            static_cast<_NODE_GROUP_INFO*>(static_cast<_NODE_INFO*>(record)->Info)->Name;
        return name ? name : "(null)";
    }
    websvc_test::answer_t add(const char* name, const char* comment, int parent) {
        return run([&](callback_m* d) { ws_.add_group(name, comment, parent, d); });
    }
};

TEST_F(GroupEditTest, ModifyGroupSendsTheWholeRecord) {
    // The ids are deliberately out of order (3 then 1). The check at the end shows they go out in
    // array order.
    int32_t ids[] = {3, 1};
    const struct {
        int32_t* devices;
        int32_t count;
        std::string devices_xml;
    } cases[] = {
        {ids, 2, "<Devices>\n"},
        {ids, 0, "<Devices />"},
        // A count without an array sends none rather than reading nowhere.
        {nullptr, 4, "<Devices />"},
    };
    for (const auto& c : cases) {
        _QVGroupInfo g{};
        g.ID = 5;
        g.Name = const_cast<char*>("Shop");
        g.Comment = nullptr;
        g.ParentID = 0;
        g.Devices = c.devices;
        g.DeviceCount = c.count;
        EXPECT_EQ(run([&](callback_m* d) { ws_.modify_group(g, d); }), answer(0, true));
        const auto r = peer_.requests().back();
        EXPECT_EQ(r.check, "ok") << r.body();
        const std::string body = r.body();
        // Only the <g> element is cut out, so the field checks cannot match text elsewhere in the
        // envelope.
        const std::size_t at = body.find("<g>");
        ASSERT_NE(at, std::string::npos) << body;
        const std::string g_xml = body.substr(at, body.find("</g>") - at);
        // Spaces are dropped but line breaks are kept. The expected text therefore fixes the field
        // order, and it shows a null Comment sent as an empty <Comment/>.
        std::string compact;
        for (char ch : g_xml)
            if (ch != ' ') compact += ch;
        EXPECT_NE(compact.find("<ID>5</ID>\n<Name>Shop</Name>\n<Comment/>\n<ParentID>0</ParentID>"),
                  std::string::npos)
            << g_xml;
        // A non-empty list opens as "<Devices>\n". A count of 0, or a null array, gives the empty
        // "<Devices />".
        EXPECT_NE(g_xml.find(c.devices_xml), std::string::npos) << g_xml;
        if (c.count == 2 && c.devices) {
            EXPECT_LT(g_xml.find("<int32>3</int32>"), g_xml.find("<int32>1</int32>")) << g_xml;
        }
    }
}

// Without a script, the simulated platform gives the three adds the ids 100, 101 and 102 in turn.
TEST_F(GroupEditTest, AddGroupReachesTheTree) {
    // Under an existing parent: the platform's new id, the request's texts.
    ASSERT_EQ(add("Office", "2F", 5), answer(0, true));
    void* office = tree_.find_group_by_id(100);
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(device_r(office).get_parent(), tree_.find_group_by_id(5));
    EXPECT_EQ(group_name(office), "Office");
    // A parent the tree does not have: the node exists, in no list.
    ASSERT_EQ(add("Orphan", nullptr, 777), answer(0, true));
    void* orphan = tree_.find_group_by_id(101);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(device_r(orphan).get_parent(), nullptr);
    // Under the root (parent 0).
    ASSERT_EQ(add("Top", "", 0), answer(0, true));
    ASSERT_NE(tree_.find_group_by_id(102), nullptr);
    EXPECT_EQ(device_r(tree_.find_group_by_id(102)).get_parent(), tree_.get_root());

    // The three adds above are now in the snapshot. None of the failing cases below may change it.
    const std::string before = snapshot();
    // An id of 0 or below, no result text, a transport failure: no change.
    const struct {
        std::string script;
        websvc_test::answer_t expected;
    } cases[] = {
        {"AddGroup result 0", answer(0, true)},
        {"AddGroup result -4", answer(0, true)},
        {"AddGroup result", answer(0, true)},
        {"AddGroup result abc", answer(0, true)},
        {"AddGroup close", answer(static_cast<int>(k_websvc_bad_reply), false)},
    };
    for (const auto& c : cases) {
        script(c.script);
        EXPECT_EQ(add("Ghost", "", 5), c.expected) << c.script;
    }
    EXPECT_EQ(snapshot(), before);
    // An id the tree already holds keeps its place.
    script("AddGroup result 6");
    EXPECT_EQ(add("Again", "", 100), answer(0, true));
    EXPECT_EQ(device_r(tree_.find_group_by_id(6)).get_parent(), tree_.find_group_by_id(5));
    EXPECT_EQ(group_name(tree_.find_group_by_id(6)), "Again");
}

// Each call succeeds against the platform, but the snapshot stays the same. Their effects appear
// only after the group list is loaded again: group 6 and device 2 gone, device 1000 present.
TEST_F(GroupEditTest, OnlyAddGroupChangesTheTree) {
    const std::string before = snapshot();
    _QVGroupInfo g{};
    g.ID = 6;
    g.ParentID = 0;
    EXPECT_EQ(run([&](callback_m* d) { ws_.modify_group(g, d); }), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.move_group(6, 0, d); }), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.change_device_group(3, 5, d); }), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.rename_device(1, "Renamed", d); }), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.delete_group(6, d); }), answer(0, true));
    EXPECT_EQ(run_int([&](callback_m* d) { ws_.bind_device("SN0100", "bindme", d); }),
              std::make_tuple(0, 1000));
    EXPECT_EQ(run([&](callback_m* d) { ws_.unbind_device(2, d); }), answer(0, true));
    EXPECT_EQ(snapshot(), before);
    // The next load shows them.
    ASSERT_EQ(run([&](callback_m* d) { ws_.get_group_list(d); }), answer(0, true));
    EXPECT_EQ(tree_.find_group_by_id(6), nullptr);
    EXPECT_EQ(tree_.find_device_by_id(2), nullptr);
    EXPECT_NE(tree_.find_device_by_id(1000), nullptr);
}

TEST_F(GroupEditTest, BindAndChangeGroupAnswers) {
    const auto bind = [&] {
        return run_int([&](callback_m* d) { ws_.bind_device("SN0100", "bindme", d); });
    };
    // No result: the code first, so that the caller never takes it for an id.
    script("BindDevice result");
    // An empty result element and, in the next script, a missing one give the same pair:
    // k_websvc_bind_no_result and -1.
    EXPECT_EQ(bind(), std::make_tuple(static_cast<int>(k_websvc_bind_no_result), -1));
    script(
        R"(BindDevice body <soap:Envelope><soap:Body><BindDeviceResponse /></soap:Body></soap:Envelope>)");
    EXPECT_EQ(bind(), std::make_tuple(static_cast<int>(k_websvc_bind_no_result), -1));
    script("BindDevice close");
    EXPECT_EQ(bind(), std::make_tuple(static_cast<int>(k_websvc_bad_reply), -1));
    // Without a script, SN0100 is bound as device 1000 the first time. The second attempt is
    // refused with code 0 and value -1.
    EXPECT_EQ(bind(), std::make_tuple(0, 1000));
    EXPECT_EQ(bind(), std::make_tuple(0, -1)) << "already bound: the platform's refusal";

    const auto change = [&] {
        return run([&](callback_m* d) { ws_.change_device_group(3, 5, d); });
    };
    const struct {
        std::string result;
        bool value;
    } cases[] = {{"true", true}, {"false", false}, {"False", true}, {"0", true}, {"", false}};
    for (const auto& c : cases) {
        script("ChangeDeviceGroup result " + c.result);
        EXPECT_EQ(change(), answer(0, c.value)) << c.result;
    }
    script("ChangeDeviceGroup status 500 Internal Server Error");
    // A 500 status answers k_websvc_bad_status and false.
    EXPECT_EQ(change(), answer(static_cast<int>(k_websvc_bad_status), false));
}

}  // namespace
