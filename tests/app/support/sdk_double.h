#pragma once
// A scriptable stand-in for the SDK's call interface: the same sdk_* functions
// (sdk/sdk.h), linked into screen tests in place of the real library.
//
// Every call is recorded (name and arguments as text), then answers, in this
// order: the test's hook for that call when set (hooks.<call>), else a code
// scripted with set_result(), else the default: success with empty data,
// fresh fake handles in out-handles, a scripted tree for the tree and node
// calls, a user record, a small grey picture from the decoder. A delay set
// with set_delay() blocks the calling (background) thread first.
//
//   auto& sdk = qv::test::sdk_double();
//   sdk.set_tree(qv::test::TreeNode::group(0, "root", {...}));
//   sdk.hooks.sdk_server_login = [](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out,
//                                   char*, int) { *out = nullptr; return SDK_ERR_LOGIN_REFUSED; };
//   ... drive the screen ...
//   EXPECT_EQ(sdk.count("sdk_server_logout"), 1);

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "tests/app/support/sdk_call_list.h"

namespace qv::test {

struct SdkCall {
    std::string name;
    std::vector<std::string> args;
};

// One node of a scripted device tree.
struct TreeNode {
    unsigned id = 0;
    int type = NODE_GROUP;
    std::string name;
    std::string sn;  // devices; empty: none
    std::string guid;
    std::string uri;
    bool online = true;
    int64_t power = -1;                   // the rights mask; -1: not readable
    int channel_no = 0;                   // channels
    _NODE_CHANNEL_INFO channel_record{};  // filled by set_tree
    std::vector<TreeNode> children;

    static TreeNode group(unsigned id, std::string name, std::vector<TreeNode> children = {});
    static TreeNode device(unsigned id, std::string name, std::string sn, bool online = true);
    static TreeNode multi_device(unsigned id, std::string name, std::string sn,
                                 std::vector<TreeNode> channels, bool online = true);
    static TreeNode channel(unsigned id, std::string name, int channel_no, bool online = true);
};

struct SdkHooks {
#define QV_SDK_HOOK(fn) std::function<decltype(::fn)> fn;
    QV_SDK_CALLS(QV_SDK_HOOK)
#undef QV_SDK_HOOK
};

class SdkDouble {
public:
    // Forgets hooks, results, delays, calls, streams; restores the default
    // tree (a root group only) and user.
    void reset();

    // Set before the screen runs; a hook answers its call in place of the
    // default (it runs on the caller's thread).
    SdkHooks hooks;

    void set_result(const std::string& call, int code);
    void set_delay(const std::string& call, std::chrono::milliseconds delay);
    void set_tree(TreeNode root);
    _USER_INFO& user_info() { return user_; }

    std::vector<SdkCall> calls() const;
    int count(const std::string& call) const;
    std::optional<SdkCall> last(const std::string& call) const;
    void clear_calls();
    // Waits (event-driven) until call was made at least n times.
    bool wait_for_call(const std::string& call, int n, std::chrono::milliseconds timeout);

    // Streams opened by the screen: a frame pushed here reaches the
    // screen's callback on the calling thread, as an SDK worker would.
    sdk_stream_handle last_stream(const std::string& open_call) const;
    bool push_frame(sdk_stream_handle stream, const void* data, uint32_t length,
                    uint16_t frame_type = 1, uint64_t time_ms = 0);
    bool push_error(sdk_stream_handle stream, unsigned error);

    // ---- used by the generated calls ----
    void record(const char* name, std::vector<std::string> args);
    void before_answer(const char* name);
    std::optional<int> scripted(const char* name) const;
    template <class H>
    H hook(H SdkHooks::*member) const {
        std::lock_guard lock(mutex_);
        return hooks.*member;
    }

    // ---- state of the defaults ----
    struct Stream {
        sdk_frame_callback frame = nullptr;
        sdk_playback_frame_callback playback = nullptr;
        sdk_local_frame_callback local = nullptr;
        void* user = nullptr;
        uint16_t source = 1;
        uint16_t channel = 0;
    };
    sdk_node_handle node_handle(const TreeNode* node) const;
    const TreeNode* node(sdk_node_handle handle) const;
    const TreeNode* root() const { return roots_.empty() ? nullptr : &roots_.back(); }
    void register_stream(void* handle, Stream s, const std::string& open_call);
    void forget_stream(void* handle);
    std::optional<Stream> stream(void* handle) const;
    std::vector<const TreeNode*> devices() const;
    // A fresh, distinct, never-dereferenced address.
    void* fake_address();

    SdkDouble();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<SdkCall> calls_;
    std::map<std::string, int> results_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::deque<TreeNode> roots_;  // every tree ever set; nodes stay valid
    std::map<void*, Stream> streams_;
    std::map<std::string, void*> last_streams_;
    _USER_INFO user_{};
    uintptr_t next_fake_ = 0;
};

SdkDouble& sdk_double();

// Argument texts of the call record.
std::string arg_text(const char* s);
std::string arg_text(char* s);
std::string arg_text(bool b);
std::string arg_text(const void* p);
template <class T>
std::string arg_text(T v) requires std::is_arithmetic_v<T> || std::is_enum_v<T> {
    return std::to_string(static_cast<long long>(v));
}
std::string arg_text(double d);
std::string arg_text(const _SERVER_LOGIN_PARAM* p);

}  // namespace qv::test
