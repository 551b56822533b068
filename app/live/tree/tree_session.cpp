#include "tree_session.h"

#include "delegate_tree_session.h"
#include "node_text.h"
#include "node_wrap.h"

namespace qv::tree {
namespace {

std::mutex g_session_mutex;
std::shared_ptr<TreeSession> g_session;

sdk_node_handle root_of(sdk_tree_handle tree) {
    sdk_node_handle root = nullptr;
    sdk_tree_get_root(tree, &root);
    return root;
}

void collect(sdk_tree_handle tree, sdk_node_handle node, SearchScope& scope) {
    const int count = node_child_count(node);
    for (int i = 0; i < count; ++i) {
        const sdk_node_handle c = node_child_at(node, i);
        if (c == nullptr) continue;
        const int type = node_type(c);
        if (type == NODE_GROUP) {
            scope.groups.push_back(wrap_node(tree, c, 0));
            collect(tree, c, scope);
        } else if (type == NODE_DEVICE || type == NODE_MULTI_DEVICE) {
            scope.devices.push_back(wrap_node(tree, c, 0));
        }
    }
}

}  // namespace

std::shared_ptr<TreeSession> shared_tree_session() {
    std::lock_guard lock(g_session_mutex);
    if (!g_session) g_session = std::make_shared<DelegateTreeSession>();
    return g_session;
}

TreeSession& tree_session() {
    return *shared_tree_session();
}

void set_tree_session(std::shared_ptr<TreeSession> session) {
    std::lock_guard lock(g_session_mutex);
    g_session = std::move(session);
}

SdkTreeSession::SdkTreeSession(sdk_server_handle server, sdk_tree_handle tree,
                               std::function<bool()> relogin)
    : server_(server), tree_(tree), relogin_(std::move(relogin)) {
    rebuild();
}

void SdkTreeSession::rebuild() {
    const sdk_node_handle root = root_of(tree_);
    std::vector<QVObjNodePtr> top;
    SearchScope scope;
    if (root != nullptr) {
        sdk_tree_sort(tree_, root, SORT_MODE_DEFAULT);
        const int count = node_child_count(root);
        for (int i = 0; i < count; ++i)
            if (const sdk_node_handle c = node_child_at(root, i))
                top.push_back(wrap_node(tree_, c, 1));
        collect(tree_, root, scope);
    }
    // One mask for the session: that of the first device whose value can be
    // read.
    int64_t actor = 0;
    for (const auto& d : scope.devices) {
        int64_t v = -1;
        if (sdk_node_get_power_value(d->getNodeHandel(), &v) == 0 && v != -1) {
            actor = v;
            break;
        }
    }
    std::lock_guard lock(mutex_);
    top_ = std::move(top);
    scope_ = std::move(scope);
    actor_ = actor;
}

int64_t SdkTreeSession::deviceActor() const {
    std::lock_guard lock(mutex_);
    return actor_;
}

void SdkTreeSession::updateGroupOrDeviceData() {
    if (server_ != nullptr) sdk_server_get_group_list(server_);
    rebuild();
}

std::vector<QVObjNodePtr> SdkTreeSession::expandViewArray() const {
    std::lock_guard lock(mutex_);
    return top_;
}

SearchScope SdkTreeSession::searchScope() const {
    std::lock_guard lock(mutex_);
    return scope_;
}

int SdkTreeSession::deviceIndex(unsigned id) const {
    int count = 0;
    if (sdk_tree_get_device_count(tree_, &count) != 0) return 0;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle d = nullptr;
        if (sdk_tree_get_device_at(tree_, i, &d) == 0 && d != nullptr && node_id(d) == id) return i;
    }
    return 0;
}

bool SdkTreeSession::hasSerialNumber(const QString& sn) const {
    sdk_node_handle found = nullptr;
    return sdk_tree_find_by_sn(tree_, sn.toUtf8().constData(), &found) == 0 && found != nullptr;
}

bool SdkTreeSession::reconnectAndRebuild() {
    if (!relogin_ || !relogin_()) return false;
    rebuild();
    return true;
}

std::optional<QString> SdkTreeSession::takeAutoPlay() {
    std::lock_guard lock(mutex_);
    auto sn = std::move(autoplay_);
    autoplay_.reset();
    return sn;
}

void SdkTreeSession::setAutoPlay(const QString& sn) {
    std::lock_guard lock(mutex_);
    autoplay_ = sn;
}

}  // namespace qv::tree
