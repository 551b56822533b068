// How the texts of the group and device lists reach the tree: escapes,
// CDATA, whitespace, quotes, fields inside or beside unknown elements, and
// replies that fail only after their list was read. Each case goes from the
// platform's reply to the records and nodes the application reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/websvc_errors.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::str;
using websvc_test::val;
using websvc_test::WebsvcTreeTest;

const _NODE_DEVICE_INFO* device_record(void* node) {
    void* record = nullptr;
    int size = 0;
    device_r(node).get_device_config(DEVICE_COMMAND_INFO, &record, &size);
    const auto* info = static_cast<_NODE_INFO*>(record);
    return info ? static_cast<const _NODE_DEVICE_INFO*>(info->Info) : nullptr;
}

const _NODE_GROUP_INFO* group_record(void* node) {
    void* record = nullptr;
    int size = 0;
    device_r(node).get_device_config(DEVICE_COMMAND_INFO, &record, &size);
    const auto* info = static_cast<_NODE_INFO*>(record);
    return info ? static_cast<const _NODE_GROUP_INFO*>(info->Info) : nullptr;
}

class TreeListTextTest : public WebsvcTreeTest {
protected:
    void SetUp() override {
        WebsvcTreeTest::SetUp();
        ASSERT_EQ(sign_in(), answer(0, true));
        ASSERT_EQ(reload(), answer(0, true));
        ASSERT_EQ(tree_.get_all_device_count(), 3u);
    }
    websvc_test::answer_t reload() {
        return run([&](callback_m* d) { ws_.get_group_list(d); });
    }
    // The ids of the devices in the tree, in id order.
    std::vector<int> device_ids() const {
        std::vector<int> ids;
        for (unsigned int i = 0; i < tree_.get_all_device_count(); ++i) {
            void* record = nullptr;
            int size = 0;
            device_r(tree_.get_all_device_at(i))
                .get_device_config(DEVICE_COMMAND_INFO, &record, &size);
            ids.push_back(val(static_cast<_NODE_INFO*>(record)->ID));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// One device entry whose fields hold the case's markup; the device's Name
// and MediaType as the application then reads them ("(null)": no text).
TEST_F(TreeListTextTest, DeviceFieldTexts) {
    struct text_case {
        const char* fields;
        const char* name;
        int media_type;
    };
    const text_case cases[] = {
        {"<Name>A &amp; B &lt;C&gt; &quot;x&quot; &apos;y&apos;</Name>", R"(A & B <C> "x" 'y')", 0},
        {"<Name>&#72;&#x69; &#x4E2D;</Name>", "Hi \xE4\xB8\xAD", 0},
        {"<Name>a&b &amp</Name>", "ab amp", 0},  // an unknown '&' is dropped
        {"<Name><![CDATA[<raw> &amp; ]]></Name>", "<raw> &amp; ", 0},
        {"<Name>\\n  Front \\t\\r\\n door \\n</Name>", "Front door", 0},
        {"<Name> \\n </Name><MediaType></MediaType>", "(null)", -1},
        {"<Name>\"Door\"</Name><MediaType>\"12\"</MediaType>", "Door", 12},
        {"<Name>\"\"</Name><MediaType> 7 </MediaType>", "", 7},
        {"<Name>\"</Name>", "\"", 0},
        {"<Name><!-- first -->Door</Name>", "(null)", 0},
        {"<Name><b>bold</b>Door</Name>", "(null)", 0},
        {"<Extra><Name>Inner</Name><Deep><ID>9</ID><MediaType>5</MediaType></Deep></Extra>"
         "<Name>Door</Name>",
         "Door", 0},
        {"<Name>First</Name><Name>Second</Name>", "First", 0},
        // A text node called like the field is the field's first node: the
        // element after it is not read.
        {"Name<Name>Door</Name>MediaType<MediaType>4</MediaType>", "(null)", -1},
        {"<Name a='1' b=\"&amp;\" c=x>Door</Name><MediaType/>", "Door", -1},
    };
    for (const text_case& c : cases) {
        script(std::string("GetDeviceList result <DeviceInfo><ID>1</ID>") + c.fields +
               "</DeviceInfo>");
        ASSERT_EQ(reload(), answer(0, true)) << c.fields;
        ASSERT_EQ(device_ids(), std::vector<int>{1}) << c.fields;
        const _NODE_DEVICE_INFO* r = device_record(tree_.find_device_by_id(1));
        ASSERT_NE(r, nullptr) << c.fields;
        EXPECT_EQ(str(val(r->Name)), c.name) << c.fields;
        EXPECT_EQ(val(r->MediaType), c.media_type) << c.fields;
    }
}

// Which entries of a result count: devices are the elements called
// DeviceInfo, whatever stands between them, until one that is no element;
// groups are every sibling from the first GroupInfo on.
TEST_F(TreeListTextTest, ListEntries) {
    struct entry_case {
        const char* groups;   // inner markup of the group list's result, or null
        const char* devices;  // inner markup of the device list's result
        std::vector<int> ids;
    };
    const char* d1 = "<DeviceInfo><ID>1</ID></DeviceInfo>";
    const char* d2 = "<DeviceInfo><ID> 2 </ID></DeviceInfo>";
    const entry_case cases[] = {
        {nullptr, "<!-- lead --><Other><ID>7</ID></Other>%1<!-- x --><Foo/>%2", {1, 2}},
        {nullptr, "%1<![CDATA[DeviceInfo]]>%2", {1}},
        // Whitespace is condensed before names are compared: the text
        // between the entries reads "DeviceInfo", and ends them.
        {nullptr, "%1 \\n DeviceInfo \\t %2", {1}},
        {nullptr, "%1 Device Info %2", {1, 2}},
        {nullptr, "<Wrap>%1</Wrap>%2", {2}},
        // Group 5 lists device 2; the comment ends the groups, so group 6
        // (which held device 3 at the first load) goes with its devices.
        // Device 1, which the previous case removed, comes back under the
        // root: no group lists it.
        {"<GroupInfo><ID>5</ID><ParentID>0</ParentID><Devices><int>2</int></Devices></GroupInfo>"
         "<!-- end --><GroupInfo><ID>6</ID><ParentID>5</ParentID></GroupInfo>",
         "%1%2",
         {1, 2}},
    };
    for (const entry_case& c : cases) {
        std::string devices = c.devices;
        for (std::size_t at; (at = devices.find("%1")) != std::string::npos;)
            devices.replace(at, 2, d1);
        for (std::size_t at; (at = devices.find("%2")) != std::string::npos;)
            devices.replace(at, 2, d2);
        if (c.groups) script(std::string("GetGroupList result ") + c.groups);
        script("GetDeviceList result " + devices);
        ASSERT_EQ(reload(), answer(0, true)) << c.devices;
        EXPECT_EQ(device_ids(), c.ids) << c.devices;
        if (c.groups) {
            EXPECT_EQ(tree_.find_group_by_id(6), nullptr);
            void* g5 = tree_.find_group_by_id(5);
            ASSERT_NE(g5, nullptr);
            EXPECT_EQ(device_r(tree_.find_device_by_id(2)).get_parent(), g5);
            EXPECT_EQ(device_r(tree_.find_device_by_id(1)).get_parent(), tree_.get_root());
            EXPECT_EQ(str(group_record(g5)->Name), "(null)");
        }
    }
}

// A list reply is read whole before the tree changes: a fault anywhere in
// it, even after the result element, fails the load and keeps the tree.
TEST_F(TreeListTextTest, FaultAfterTheListKeepsTheTree) {
    const std::string envelope_start =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope><soap:Body>";
    const std::string devices =
        "<GetDeviceListResponse><GetDeviceListResult><DeviceInfo><ID>1</ID></DeviceInfo>"
        "</GetDeviceListResult>";
    const std::string groups =
        "<GetGroupListResponse><GetGroupListResult><GroupInfo><ID>5</ID></GroupInfo>"
        "</GetGroupListResult>";
    const std::string cases[] = {
        "GetDeviceList body " + envelope_start + devices +
            "</GetDeviceListResponse></soap:Body></soap:Envelope><after",
        "GetDeviceList body " + envelope_start + devices +
            "<Tail>&#12a;</Tail></GetDeviceListResponse></soap:Body></soap:Envelope>",
        "GetDeviceList body " + envelope_start + devices + "</Wrong></soap:Body></soap:Envelope>",
        "GetDeviceList body " + envelope_start + devices + "</GetDeviceListResponse></soap:Body>",
        "GetDeviceList result <DeviceInfo><ID>1</ID><Name>cut",
        "GetDeviceList result <DeviceInfo><ID>1</ID><Name a='1' a='2'>x</Name></DeviceInfo>",
        "GetGroupList body " + envelope_start + groups +
            "</GetGroupListResponse></soap:Body></soap:Envelope><!-- ok --><x",
        "GetGroupList body " + envelope_start + groups + "<![CDATA[open",
    };
    for (const std::string& c : cases) {
        script(c);
        EXPECT_EQ(reload(), answer(static_cast<int>(k_websvc_bad_status), false)) << c;
        EXPECT_EQ(tree_.get_all_device_count(), 3u) << c;
        EXPECT_NE(tree_.find_group_by_id(6), nullptr) << c;
        EXPECT_NE(tree_.find_device_by_id(3), nullptr) << c;
    }
    // What follows a complete document at its own level is not read.
    script("GetDeviceList body " + envelope_start + devices +
           "</GetDeviceListResponse></soap:Body></soap:Envelope> trailing words");
    EXPECT_EQ(reload(), answer(0, true));
    EXPECT_EQ(device_ids(), std::vector<int>{1});
}

}  // namespace
