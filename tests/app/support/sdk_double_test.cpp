// The SDK double answers as the screens' tests rely on.

#include "tests/app/support/sdk_double.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/app/support/screen_fixture.h"

namespace {

using namespace std::chrono_literals;
using qv::test::sdk_double;
using qv::test::TreeNode;

// The call counts and last calls checked below assume each test starts with nothing recorded in
// the double.
class SdkDoubleTest : public qv::test::ScreenFixture {};

TEST_F(SdkDoubleTest, DefaultsSucceedWithFreshHandlesAndRecordTheCall) {
    // The password is passed in here so the loop further down can show that it is kept out of
    // every recorded argument.
    _SERVER_LOGIN_PARAM p{"127.0.0.1", 8080, "user", "secret", "ios", "iphone5", "2.0", 60};
    sdk_server_handle server = nullptr;
    // The text is pre-filled so the check that follows proves the double writes an empty message
    // rather than leaving the buffer as it was.
    char text[512] = "garbage";
    EXPECT_EQ(sdk_server_login(&p, &server, text, sizeof text), SDK_OK);
    EXPECT_NE(server, nullptr);
    EXPECT_STREQ(text, "");
    sdk_tree_handle tree = nullptr;
    EXPECT_EQ(sdk_tree_get(server, &tree), SDK_OK);
    EXPECT_NE(tree, nullptr);
    // A fresh handle differs even between kinds, so the tree handle must not be the server handle
    // it came from.
    EXPECT_NE(static_cast<void*>(tree), static_cast<void*>(server));
    sdk_device_handle device = nullptr;
    EXPECT_EQ(sdk_device_login_lan("1.2.3.4", 1, "sn", "u", "p", AUTH_TYPE_DEFAULT, &device),
              SDK_OK);
    EXPECT_NE(device, nullptr);

    // The first recorded argument spells out every login field except the password.
    auto call = sdk_double().last("sdk_server_login");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->args[0],
              "host=127.0.0.1 port=8080 user=user type=ios model=iphone5 version=2.0 keep=60");
    for (const auto& a : call->args) EXPECT_EQ(a.find("secret"), std::string::npos);
    EXPECT_EQ(sdk_double().count("sdk_tree_get"), 1);
}

// When a call has both a hook and a set result, the hook's value wins; a call with neither answers
// SDK_OK.
TEST_F(SdkDoubleTest, HooksThenResultsThenDefaults) {
    auto& sdk = sdk_double();
    sdk.hooks.sdk_server_get_group_list = [](sdk_server_handle) { return 0x700005; };
    sdk.set_result("sdk_server_logout", SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_get_group_list(nullptr), 0x700005);
    EXPECT_EQ(sdk_server_logout(nullptr), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_get_transfer_info(nullptr), SDK_OK);
    // Reset also clears what was recorded: the group-list call made before it is not counted, so
    // the count afterwards is 1 and not 2.
    sdk.reset();
    EXPECT_EQ(sdk_server_get_group_list(nullptr), SDK_OK);
    EXPECT_EQ(sdk.count("sdk_server_get_group_list"), 1);
}

// The root holds the group A (with D1), the offline device D2 with no serial number, and the NVR
// with two channels.
TEST_F(SdkDoubleTest, ScriptedTreeAnswersTheTreeAndNodeCalls) {
    sdk_double().set_tree(
        TreeNode::group(0, "root",
                        {TreeNode::group(5, "A", {TreeNode::device(11, "D1", "SN1")}),
                         TreeNode::device(12, "D2", "", false),
                         TreeNode::multi_device(
                             13, "NVR", "SN3",
                             {TreeNode::channel(14, "ch1", 1), TreeNode::channel(15, "ch2", 2)})}));
    sdk_node_handle root = nullptr;
    ASSERT_EQ(sdk_tree_get_root(nullptr, &root), SDK_OK);
    int n = 0;
    ASSERT_EQ(sdk_node_get_child_count(root, &n), SDK_OK);
    EXPECT_EQ(n, 3);
    sdk_node_handle d2 = nullptr;
    ASSERT_EQ(sdk_node_get_child_at(root, 1, &d2), SDK_OK);
    // The bogus pointer proves that the double writes null for a missing serial number rather than
    // leaving the output untouched.
    char* sn = reinterpret_cast<char*>(1);
    EXPECT_EQ(sdk_node_get_sn(d2, &sn), SDK_OK);
    EXPECT_EQ(sn, nullptr);  // a device without a serial number
    unsigned id = 0;
    sdk_node_get_id(d2, &id);
    EXPECT_EQ(id, 12u);
    bool online = true;
    sdk_node_is_online(d2, &online);
    EXPECT_FALSE(online);
    char* group_sn = nullptr;
    EXPECT_EQ(sdk_node_get_sn(root, &group_sn), SDK_ERR_PARAM);  // groups have none
    int count = 0;
    sdk_tree_get_device_count(nullptr, &count);
    // Devices are listed level by level, and A is a group, so index 0 is D2 and D1 comes last.
    EXPECT_EQ(count, 3);  // breadth first: D2, NVR, then D1
    sdk_node_handle first = nullptr;
    sdk_tree_get_device_at(nullptr, 0, &first);
    EXPECT_EQ(first, d2);
    sdk_node_handle found = nullptr;
    sdk_tree_find_by_sn(nullptr, "SN1", &found);
    char* name = nullptr;
    sdk_node_get_name(found, &name);
    EXPECT_STREQ(name, "D1");
    int on = 0, total = 0;
    sdk_node_get_online_stats(nullptr, &on, &total);
    // Only devices without channels and the channels themselves count: D1, D2, ch1 and ch2 give 4,
    // and D2 being offline leaves 3 online.
    EXPECT_EQ(total, 4);  // D1, D2 and the two channels
    EXPECT_EQ(on, 3);
    // A pointer that is no scripted node is refused, never followed.
    int kind = 7;
    EXPECT_EQ(sdk_node_get_type(reinterpret_cast<sdk_node_handle>(&kind), &kind), SDK_ERR_PARAM);
}

// The fields are atomic because frames may be delivered on the thread that pushes them, not on the
// test's thread.
struct Received {
    std::atomic<int> frames{0};
    std::atomic<unsigned> error{0};
    std::atomic<uint32_t> length{0};
};

// A null frame carries an error report instead of a frame, so only the error code is kept.
void on_frame(void* user, _FRAME_DATA* frame, unsigned error) {
    auto* r = static_cast<Received*>(user);
    if (frame == nullptr) {
        r->error = error;
        return;
    }
    r->length = frame->length;
    ++r->frames;
}

TEST_F(SdkDoubleTest, FramesPushedReachTheStreamCallbackUntilClose) {
    Received r;
    _OPEN_VIDEO_PARAM p{};
    p.channel = 2;
    p.callback = on_frame;
    p.user = &r;
    sdk_stream_handle stream = nullptr;
    ASSERT_EQ(sdk_video_open(nullptr, &p, &stream), SDK_OK);
    EXPECT_EQ(sdk_double().last_stream("sdk_video_open"), stream);
    const char payload[100] = {};
    // The push runs on another thread, and the join comes before the counters are read.
    std::thread([&] { sdk_double().push_frame(stream, payload, sizeof payload); }).join();
    EXPECT_EQ(r.frames, 1);
    // The callback's length is the 100 payload bytes plus the 16-byte head, which gives 116.
    EXPECT_EQ(r.length, 116u);  // the 16-byte head counts
    sdk_double().push_error(stream, 0x40900105);
    EXPECT_EQ(r.error, 0x40900105u);
    sdk_video_close(stream);
    // Once the stream is closed, a push is refused and reports false.
    EXPECT_FALSE(sdk_double().push_frame(stream, payload, sizeof payload));
}

TEST_F(SdkDoubleTest, DelaysBlockTheCallerAndWaitForCallSeesIt) {
    sdk_double().set_delay("sdk_server_get_group_list", 200ms);
    // The delayed call keeps this thread blocked for 200 ms, while the test's thread waits up to
    // 20 s for the call to be recorded.
    std::thread t([] { sdk_server_get_group_list(nullptr); });
    EXPECT_TRUE(sdk_double().wait_for_call("sdk_server_get_group_list", 1, 20s));
    // The join makes sure the blocked thread does not outlive the test.
    t.join();
}

TEST_F(SdkDoubleTest, BuffersHandedOutAreFreedWithSdkFree) {
    char* reply = nullptr;
    int length = 0;
    ASSERT_EQ(sdk_server_common_command(nullptr, "Op", "<x/>", &reply, &length), SDK_OK);
    ASSERT_NE(reply, nullptr);
    // The reply starts with a line break, and the length reported matches its C string length.
    EXPECT_EQ(std::string(reply, 2), "\r\n");
    EXPECT_EQ(static_cast<int>(strlen(reply)), length);
    sdk_free(reply);
    _DEVICE_INFO info;
    ASSERT_EQ(sdk_device_get_info(nullptr, &info), SDK_OK);
    // The member is copied into an int, because a packed struct's field cannot be bound to a
    // reference that EXPECT_EQ would take.
    EXPECT_EQ(int{info.channel_count}, 1);  // packed: read by value
    sdk_free(info.channels[0]);             // LeakSanitizer checks the rest
}

}  // namespace
