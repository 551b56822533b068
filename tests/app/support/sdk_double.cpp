/*
 * Holds the state behind the SDK double: a single SdkDouble for the whole process, built on first
 * use, whose mutex guards the call record, the scripted results and delays, the trees, the streams
 * and the user record, so the generated sdk_* calls may run on any thread. A call records itself
 * first, which wakes wait_for_call, then sleeps for its scripted delay, then reads its hook and
 * its scripted code. Trees sit in a deque that only grows, so node addresses handed out as handles
 * stay valid, and node() turns back only addresses found in those trees. Streams registered by the
 * defaults let a test push frames and errors into the screen's callbacks.
 */
#include "tests/app/support/sdk_double.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace qv::test {

// A group's guid is its name, so two groups with the same name share a guid; groups get no sn.
TreeNode TreeNode::group(unsigned id, std::string name, std::vector<TreeNode> children) {
    TreeNode n;
    n.id = id;
    n.type = NODE_GROUP;
    n.name = std::move(name);
    n.guid = n.name;
    n.children = std::move(children);
    return n;
}

// The guid comes from the id: device 7 gets "guid-7", so devices with distinct ids have distinct
// guids whatever their names.
TreeNode TreeNode::device(unsigned id, std::string name, std::string sn, bool online) {
    TreeNode n;
    n.id = id;
    n.type = NODE_DEVICE;
    n.name = std::move(name);
    n.sn = std::move(sn);
    n.guid = "guid-" + std::to_string(id);
    n.online = online;
    return n;
}

// Built on device() so it gets the same guid and online flag, then retyped; its channels become
// its children.
TreeNode TreeNode::multi_device(unsigned id, std::string name, std::string sn,
                                std::vector<TreeNode> channels, bool online) {
    TreeNode n = device(id, std::move(name), std::move(sn), online);
    n.type = NODE_MULTI_DEVICE;
    n.children = std::move(channels);
    return n;
}

// Channels get no guid and no sn; channel_no is later copied into channel_record by fill_records.
TreeNode TreeNode::channel(unsigned id, std::string name, int channel_no, bool online) {
    TreeNode n;
    n.id = id;
    n.type = NODE_CHANNEL;
    n.name = std::move(name);
    n.channel_no = channel_no;
    n.online = online;
    return n;
}

// A function-local static, built once by whichever thread calls first and shared by every test in
// the process; ScreenFixture resets it before each test.
SdkDouble& sdk_double() {
    static SdkDouble d;
    return d;
}

// reset() takes mutex_, which is already built here because members are constructed before the
// constructor body runs.
SdkDouble::SdkDouble() {
    reset();
}

namespace {
// ChannelName points into the node's own name buffer, so the record stays right only while the
// node neither moves nor changes its name; the nodes live in roots_, a deque whose push_back
// leaves existing elements in place.
void fill_records(TreeNode& n) {
    n.channel_record.ChannelNo = n.channel_no;
    n.channel_record.ChannelName = n.name.data();
    for (TreeNode& c : n.children) fill_records(c);
}
}  // namespace

// roots_ is not cleared: the default tree is pushed on top and root() returns the newest, so
// handles into trees from earlier tests still point at live nodes.
void SdkDouble::reset() {
    std::lock_guard lock(mutex_);
    hooks = SdkHooks{};
    calls_.clear();
    results_.clear();
    delays_.clear();
    streams_.clear();
    last_streams_.clear();
    roots_.push_back(TreeNode::group(0, "root"));
    fill_records(roots_.back());
    // Static storage, so Name and NickName keep pointing at valid text after reset returns.
    static char name[] = "tester";
    user_ = _USER_INFO{};
    user_.ID = 1;
    user_.Name = name;
    user_.NickName = name;
    user_.Actor = -1;
}

void SdkDouble::set_result(const std::string& call, int code) {
    std::lock_guard lock(mutex_);
    results_[call] = code;
}

void SdkDouble::set_delay(const std::string& call, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[call] = delay;
}

void SdkDouble::set_tree(TreeNode root) {
    std::lock_guard lock(mutex_);
    roots_.push_back(std::move(root));
    fill_records(roots_.back());
}

std::vector<SdkCall> SdkDouble::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Counts exact name matches over the whole record; calls dropped by clear_calls no longer count.
int SdkDouble::count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const SdkCall& c : calls_) n += c.name == call ? 1 : 0;
    return n;
}

// Searches from the newest call backwards, so the most recent call of that name wins.
std::optional<SdkCall> SdkDouble::last(const std::string& call) const {
    std::lock_guard lock(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->name == call) return *it;
    return std::nullopt;
}

void SdkDouble::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The predicate recounts the whole record on each wake and when the wait begins, so an n of 0 or
// less holds at once; false when the timeout passes first.
bool SdkDouble::wait_for_call(const std::string& call, int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
        int seen = 0;
        for (const SdkCall& c : calls_) seen += c.name == call ? 1 : 0;
        return seen >= n;
    });
}

// The lock is released before notifying, so a woken waiter can take it at once and recount.
void SdkDouble::record(const char* name, std::vector<std::string> args) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({name, std::move(args)});
    }
    cv_.notify_all();
}

// The delay is read under the lock but slept outside it, so other threads can record and query
// while this caller waits.
void SdkDouble::before_answer(const char* name) {
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex_);
        auto it = delays_.find(name);
        if (it != delays_.end()) delay = it->second;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

// A scripted code is returned as it was set, zero included; nullopt means no code was set for that
// call.
std::optional<int> SdkDouble::scripted(const char* name) const {
    std::lock_guard lock(mutex_);
    auto it = results_.find(name);
    if (it == results_.end()) return std::nullopt;
    return it->second;
}

namespace {
// Compares addresses only and never reads target itself.
bool contains(const TreeNode& n, const TreeNode* target) {
    if (&n == target) return true;
    for (const TreeNode& c : n.children)
        if (contains(c, target)) return true;
    return false;
}
}  // namespace

sdk_node_handle SdkDouble::node_handle(const TreeNode* node) const {
    return reinterpret_cast<sdk_node_handle>(const_cast<TreeNode*>(node));
}

// The candidate is checked against the address of every node in every tree ever set and is never
// read, so a fake address or any other pointer yields null instead of being dereferenced.
const TreeNode* SdkDouble::node(sdk_node_handle handle) const {
    // Only addresses of scripted nodes are ever turned back into nodes.
    const auto* candidate = reinterpret_cast<const TreeNode*>(handle);
    std::lock_guard lock(mutex_);
    for (const TreeNode& r : roots_)
        if (contains(r, candidate)) return candidate;
    return nullptr;
}

// Breadth first over the newest tree: a root holding device A and group G, with G holding device
// B, yields A, then B.
std::vector<const TreeNode*> SdkDouble::devices() const {
    std::vector<const TreeNode*> out;
    const TreeNode* r = root();
    if (r == nullptr) return out;
    std::deque<const TreeNode*> queue{r};
    while (!queue.empty()) {
        const TreeNode* n = queue.front();
        queue.pop_front();
        if (node_type_is_device(n->type)) out.push_back(n);
        for (const TreeNode& c : n->children) queue.push_back(&c);
    }
    return out;
}

// last_streams_ keeps only the newest handle per open call; forget_stream leaves it there, so
// last_stream can return a handle that push_frame no longer knows.
void SdkDouble::register_stream(void* handle, Stream s, const std::string& open_call) {
    std::lock_guard lock(mutex_);
    streams_[handle] = s;
    last_streams_[open_call] = handle;
}

void SdkDouble::forget_stream(void* handle) {
    std::lock_guard lock(mutex_);
    streams_.erase(handle);
}

std::optional<SdkDouble::Stream> SdkDouble::stream(void* handle) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(handle);
    if (it == streams_.end()) return std::nullopt;
    return it->second;
}

sdk_stream_handle SdkDouble::last_stream(const std::string& open_call) const {
    std::lock_guard lock(mutex_);
    auto it = last_streams_.find(open_call);
    return it == last_streams_.end() ? nullptr : static_cast<sdk_stream_handle>(it->second);
}

// The stream is copied out under the lock and the callback runs without it, so the callback may
// call back into the double. The frame is the header followed by the payload in a buffer that
// lives only for this call: length 100 gives sizeof head + 100 bytes. The frame callback wins over
// the playback one; with neither, or an unknown handle, false.
bool SdkDouble::push_frame(sdk_stream_handle handle, const void* data, uint32_t length,
                           uint16_t frame_type, uint64_t time_ms) {
    auto s = stream(handle);
    if (!s) return false;
    _FRAME_INFO head{s->channel, s->source, 0, frame_type, time_ms};
    std::vector<char> bytes(sizeof head + length);
    std::memcpy(bytes.data(), &head, sizeof head);
    if (length > 0) std::memcpy(bytes.data() + sizeof head, data, length);
    _FRAME_DATA frame{head, static_cast<uint32_t>(bytes.size()), bytes.data()};
    if (s->frame != nullptr)
        s->frame(s->user, &frame, 0);
    else if (s->playback != nullptr)
        s->playback(s->user, false, &frame, 0);
    else
        return false;
    return true;
}

// The error goes out with a null frame, through the same choice of callback as push_frame.
bool SdkDouble::push_error(sdk_stream_handle handle, unsigned error) {
    auto s = stream(handle);
    if (!s) return false;
    if (s->frame != nullptr)
        s->frame(s->user, nullptr, error);
    else if (s->playback != nullptr)
        s->playback(s->user, false, nullptr, error);
    else
        return false;
    return true;
}

// The offset steps by 16 and wraps at the block size: 16, 32, and so on up to 65520, then 0 again.
void* SdkDouble::fake_address() {
    // Aligned, distinct and never dereferenced: a block no allocator hands out.
    static char block[1 << 16];
    std::lock_guard lock(mutex_);
    next_fake_ = (next_fake_ + 16) % sizeof block;
    return block + next_fake_;
}

std::string arg_text(const char* s) {
    return s != nullptr ? std::string(s) : std::string("(null)");
}

// A char* is written out as an address, not read as text.
std::string arg_text(char* s) {
    return arg_text(static_cast<const void*>(s));
}

std::string arg_text(bool b) {
    return b ? "true" : "false";
}

std::string arg_text(const void* p) {
    if (p == nullptr) return "(null)";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// std::to_string keeps six decimals, so 1.5 is recorded as "1.500000".
std::string arg_text(double d) {
    return std::to_string(d);
}

std::string arg_text(const _SERVER_LOGIN_PARAM* p) {
    if (p == nullptr) return "(null)";
    // The password is left out: a record is no place for it.
    return "host=" + arg_text(p->host) + " port=" + std::to_string(p->port) +
           " user=" + arg_text(p->user) + " type=" + arg_text(p->client_type) +
           " model=" + arg_text(p->client_model) + " version=" + arg_text(p->client_version) +
           " keep=" + std::to_string(p->keep_time);
}

}  // namespace qv::test
