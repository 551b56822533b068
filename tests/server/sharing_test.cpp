// Device sharing against the simulated platform: the shared-device list with
// its online flags and tags, share orders on the wire, and the state query.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/websvc_errors.h"
#include "server/websvc_limits.h"
#include "websvc_support/handler_fixture.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::field;
using websvc_test::val;
using websvc_test::WebsvcTest;

class SharingTest : public WebsvcTest {
protected:
    // share builds the platform's fixture document: devices is the inner text of the
    // shared_devices array, as comma-separated objects, and states is the share_states object.
    // require_session is false, so the calls below need no sign-in. share("") gives an empty
    // device array.
    void share(const std::string& devices, const std::string& states = "{}") {
        load(R"({"require_session": false, "shared_devices": [)" + devices +
             R"(], "share_states": )" + states + "}");
    }
    // The two leading arguments are passed as 0 and an empty string, and online_only is forwarded.
    // run waits for the (code, ok) pair that the callback receives.
    websvc_test::answer_t list(bool online_only = false) {
        return run([&](callback_m* d) { ws_.get_share_device(0, "", online_only, d); });
    }
    // The list holds pointers to records, hence the double dereference. There is no bounds check,
    // so each caller asserts the size before indexing.
    const _DeviceInfoNew& at(std::size_t i) const { return *(*ws_.device_info_new_list())[i]; }
};

// Only "false" counts as offline, in any letter case. Any other text, including "0", "no" and the
// empty string, counts as online. An entry without the member reads as offline.
TEST_F(SharingTest, OnlineFlagOfEachEntry) {
    const struct {
        const char* member;  // the entry's is_Online member, or none
        bool online;
    } cases[] = {
        {R"("is_Online": "false")", false}, {R"("is_Online": "FALSE")", false},
        {R"("is_Online": "FaLsE")", false}, {R"("is_Online": "true")", true},
        {R"("is_Online": "0")", true},      {R"("is_Online": "no")", true},
        {R"("is_Online": "")", true},       {nullptr, false},
    };
    std::string devices;
    int n = 0;
    // Each entry's ID is its index, and a comma goes before every entry but the first. So case i
    // is entry i of the reply, e.g. {"ID": "0", "is_Online": "false"},{"ID": "1", ...}.
    for (const auto& c : cases) {
        devices += std::string(n ? "," : "") + R"({"ID": ")" + std::to_string(n) + "\"" +
                   (c.member ? std::string(", ") + c.member : "") + "}";
        ++n;
    }
    share(devices);
    ASSERT_EQ(list(), answer(0, true));
    // This must hold before at(i) is used below, since at does not check bounds.
    ASSERT_EQ(ws_.device_info_new_list()->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(val(at(i).is_Online), cases[i].online)
            << (cases[i].member ? cases[i].member : "none");
}

// Over-long text is cut to its buffer. The 300-character Name becomes 127 characters in a 128-byte
// field, and the 1500-character tag becomes 1023 characters in its slot. An empty MediaType reads
// as -1 and an absent Upgrade as 0.
TEST_F(SharingTest, FieldsAndTags) {
    const std::string long_name(300, 'n');
    const std::string long_tag(1500, 't');
    std::string many;
    // Builds k_websvc_max_device_tags + 8 quoted names m0, m1, and so on, comma-separated. The
    // last name the list can keep is m(k_websvc_max_device_tags - 1).
    for (int i = 0; i < k_websvc_max_device_tags + 8; ++i)
        many += std::string(i ? "," : "") + "\"m" + std::to_string(i) + "\"";
    share(R"({"ID": "1", "SN": "SN0001", "Name": ")" + long_name +
          R"(", "MediaType": "", "Share": "2", "Channel": "1:A", "LoginKey": "key",
              "Tags": ["home", "door", ")" +
          long_tag + R"("]},
             {"ID": "2", "Tags": ""},
             {"ID": "3", "Tags": [)" +
          many + "]}");
    ASSERT_EQ(list(), answer(0, true));
    ASSERT_EQ(ws_.device_info_new_list()->size(), 3u);
    const _DeviceInfoNew& d = at(0);
    EXPECT_EQ(field(d.ID, 128), "1");
    EXPECT_EQ(field(d.SN, 14), "SN0001");
    EXPECT_EQ(field(d.Name, 128), long_name.substr(0, 127));
    EXPECT_EQ(val(d.MediaType), -1) << "no text";
    EXPECT_EQ(val(d.Share), 2);
    EXPECT_EQ(val(d.Upgrade), 0) << "absent";
    EXPECT_EQ(field(d.Channel, 1024), "1:A");
    EXPECT_EQ(field(d.LoginKey, 50), "key");
    ASSERT_EQ(val(d.TagCount), 3);
    // The tags are one block of fixed-size slots, and slot i starts at tags + i *
    // k_device_tag_size.
    const char* tags = val(d.Tags);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(field(tags, k_device_tag_size), "home");
    EXPECT_EQ(field(tags + k_device_tag_size, k_device_tag_size), "door");
    EXPECT_EQ(field(tags + 2 * k_device_tag_size, k_device_tag_size), long_tag.substr(0, 1023));
    // An empty Tags element: no array.
    EXPECT_EQ(val(at(1).Tags), nullptr);
    EXPECT_EQ(val(at(1).TagCount), 0);
    // Tags beyond the bound are not kept.
    EXPECT_EQ(val(at(2).TagCount), k_websvc_max_device_tags);
    // The last kept slot holds m(max - 1). So the first k_websvc_max_device_tags names are kept in
    // order and the eight extra ones are dropped.
    EXPECT_EQ(field(val(at(2).Tags) + (k_websvc_max_device_tags - 1) * k_device_tag_size,
                    k_device_tag_size),
              "m" + std::to_string(k_websvc_max_device_tags - 1));

    // Only online devices asked for; the flag goes out as 1 or 0.
    share(R"({"ID": "a", "is_Online": "true"}, {"ID": "b", "is_Online": "false"})");
    ASSERT_EQ(list(true), answer(0, true));
    EXPECT_EQ(ws_.device_info_new_list()->size(), 1u);
    // The element name is matched exactly as the request spells it. The online-only call sends 1,
    // and the platform's filtering leaves only device a.
    EXPECT_NE(peer_.requests().back().body().find("<isOnlie>1</isOnlie>"), std::string::npos);
    ASSERT_EQ(list(false), answer(0, true));
    EXPECT_EQ(ws_.device_info_new_list()->size(), 2u);
    EXPECT_NE(peer_.requests().back().body().find("<isOnlie>0</isOnlie>"), std::string::npos);
}

// A failed reply clears the list that an earlier reply had filled. Two kinds of failure are
// checked: a closed connection, and a response element without entries. The successful call
// between the two failures refills the list, so the second emptiness is not left over from the
// first.
TEST_F(SharingTest, EveryReplyReplacesTheList) {
    share(R"({"ID": "1"}, {"ID": "2"})");
    ASSERT_EQ(list(), answer(0, true));
    ASSERT_EQ(ws_.device_info_new_list()->size(), 2u);
    script("GetShareDevice close");
    EXPECT_EQ(list(), answer(static_cast<int>(k_websvc_bad_reply), false));
    EXPECT_TRUE(ws_.device_info_new_list()->empty());
    ASSERT_EQ(list(), answer(0, true));
    script(
        R"(GetShareDevice body <soap:Envelope><soap:Body><GetShareDeviceResponse /></soap:Body></soap:Envelope>)");
    EXPECT_EQ(list(), answer(static_cast<int>(k_websvc_bad_reply), false));
    EXPECT_TRUE(ws_.device_info_new_list()->empty());
}

// No devices are needed, only the simulated platform. orders[0] is all 'x' with no terminator, so
// the request must carry exactly the field's size: 128 characters for DeviceID and 1024 for Tags.
TEST_F(SharingTest, ShareOrdersOnTheWire) {
    share("");
    _DeviceShareInfo orders[2];
    // Fields filled to the brim, without a terminator: only their bytes go.
    std::memset(orders, 'x', sizeof orders);
    std::strcpy(orders[1].DeviceID, "7");
    // The ampersand must reach the wire escaped as &amp;.
    std::strcpy(orders[1].Tags, "a&b");
    std::strcpy(orders[1].Description, "");
    EXPECT_EQ(std::get<0>(run_as<int>([&](callback_m* d) { ws_.set_device_share(orders, 2, d); })),
              0);
    const auto r = peer_.requests().back();
    // check is the simulated platform's verdict on the request, and the body is printed when it is
    // not "ok".
    EXPECT_EQ(r.check, "ok") << r.body();
    const std::string body = r.body();
    EXPECT_NE(body.find("<DeviceID>" + std::string(128, 'x') + "</DeviceID>"), std::string::npos);
    EXPECT_NE(body.find("<Tags>" + std::string(1024, 'x') + "</Tags>"), std::string::npos);
    EXPECT_NE(body.find("<DeviceID>7</DeviceID>"), std::string::npos);
    EXPECT_NE(body.find("<Tags>a&amp;b</Tags>"), std::string::npos);
    // An empty Description may be written either as a self-closed element or as an open and close
    // pair.
    EXPECT_TRUE(body.find("<Description />") != std::string::npos ||
                body.find("<Description></Description>") != std::string::npos)
        << body;
    EXPECT_STREQ(ws_.get_describe(), "2 shared");

    // A count of 0 sends an empty ds element.
    EXPECT_EQ(
        std::get<0>(run_as<int>([&](callback_m* d) { ws_.update_device_share(orders, 0, d); })), 0);
    EXPECT_EQ(peer_.requests().back().check, "ok");
    EXPECT_NE(peer_.requests().back().body().find("<ds />"), std::string::npos)
        << peer_.requests().back().body();
    // A null array with a nonzero count also sends an empty ds element, so no record is read.
    EXPECT_EQ(
        std::get<0>(run_as<int>([&](callback_m* d) { ws_.update_device_share(nullptr, 3, d); })),
        0);
    EXPECT_NE(peer_.requests().back().body().find("<ds />"), std::string::npos);
}

// Device 7 has state "2" and device 8 has "x". state returns (code, share state). When the
// platform replies, the state is 0 unless it is a leading number. When the reply cannot be read or
// the transport fails, the state is -1.
TEST_F(SharingTest, StateReplies) {
    share("", R"({"7": "2", "8": "x"})");
    const auto state = [&](const char* id) {
        return run_int([&](callback_m* d) { ws_.get_device_share_state_by_id(id, d); });
    };
    EXPECT_EQ(state("7"), std::make_tuple(0, 2));
    EXPECT_EQ(state("8"), std::make_tuple(0, 0)) << "no leading number";
    // Device 9 is unknown to the platform, which answers code 3. That code is returned ahead of
    // any state.
    EXPECT_EQ(state("9"), std::make_tuple(3, 0)) << "the platform's code first";
    script("GetDeviceShareStateById result <Code>5</Code>");
    EXPECT_EQ(state("7"), std::make_tuple(5, 0)) << "no Description";
    script("GetDeviceShareStateById result 4");
    EXPECT_EQ(state("7"), std::make_tuple(4, 0)) << "no Code: the result's own number";
    script(
        R"(GetDeviceShareStateById body <soap:Envelope><soap:Body><R /></soap:Body></soap:Envelope>)");
    EXPECT_EQ(state("7"), std::make_tuple(static_cast<int>(k_websvc_bad_reply), -1));
    script("GetDeviceShareStateById close");
    EXPECT_EQ(state("7"), std::make_tuple(static_cast<int>(k_websvc_bad_reply), -1));
    script("GetDeviceShareStateById status 404 Not Found");
    EXPECT_EQ(state("7"), std::make_tuple(static_cast<int>(k_websvc_bad_status), -1));
}

// Success answers 0 and leaves the platform's Description as the describe text. A refusal answers
// the platform's Code, and its Description replaces the text.
TEST_F(SharingTest, CancelAnswersTheCode) {
    share("");
    EXPECT_EQ(std::get<0>(run_as<int>([&](callback_m* d) { ws_.cancel_device_share("1,2", d); })),
              0);
    EXPECT_STREQ(ws_.get_describe(), "Cancelled");
    script("CancelDeviceShare result <Code>8</Code><Description>Not yours</Description>");
    EXPECT_EQ(std::get<0>(run_as<int>([&](callback_m* d) { ws_.cancel_device_share("1", d); })), 8);
    EXPECT_STREQ(ws_.get_describe(), "Not yours");
}

using websvc_test::HandlerTest;

// The handler is called directly with a crafted entry. Tags starts with a non-string child. The
// count takes all three children, but copying starts at the first string child and stops at the
// last sibling. So the third slot stays empty.
TEST_F(HandlerTest, TagsStartAtTheFirstStringChild) {
    const std::string entry =
        "<DeviceInfoNew><Tags><Other>o</Other><string>s1</string><string>s2</string></Tags>"
        "</DeviceInfoNew>";
    const auto [code, filled] = answer_of<int, bool>([&](callback_m* d) {
        s_->OnGetShareDevice(0, websvc_test::reply("GetShareDevice", entry).c_str(), d);
    });
    ASSERT_EQ(code, 0);
    // s_->DeviceInfoNewList_ is the list the handler just filled.
    const _DeviceInfoNew& r = *(*s_->DeviceInfoNewList_())[0];
    // As many slots as children; copying stops where the siblings end.
    ASSERT_EQ(val(r.TagCount), 3);
    EXPECT_EQ(field(val(r.Tags), k_device_tag_size), "s1");
    EXPECT_EQ(field(val(r.Tags) + k_device_tag_size, k_device_tag_size), "s2");
    EXPECT_EQ(field(val(r.Tags) + 2 * k_device_tag_size, k_device_tag_size), "");
}

}  // namespace
