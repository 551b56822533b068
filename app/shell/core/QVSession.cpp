#include "app/shell/core/QVSession.h"

#include <utility>

#include "app/shell/core/account_load.h"

namespace {

QString node_id_text(sdk_node_handle node) {
    unsigned id = 0xFFFFFFFFu;
    sdk_node_get_id(node, &id);
    return QString::number(static_cast<int>(id));  // "%d"
}

QVNodeRef sorted_root(const QVTreePtr& tree) {
    sdk_node_handle root = nullptr;
    sdk_tree_get_root(handle_of(tree), &root);
    sdk_tree_sort(handle_of(tree), root, SORT_MODE_DEFAULT);
    return {tree, root};
}

QList<QVObjNodePtr> top_level(const QVTreePtr& tree) {
    const QVNodeRef root = sorted_root(tree);
    QList<QVObjNodePtr> level1;
    int count = 0;
    if (!root || sdk_node_get_child_count(root.node, &count) != SDK_OK) return level1;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle child = nullptr;
        if (sdk_node_get_child_at(root.node, i, &child) != SDK_OK || child == nullptr) continue;
        auto w = std::make_shared<QVObjNode>();
        w->setNodeHandel(root.with(child));
        w->setNodeLevel(1);
        level1.push_back(std::move(w));
    }
    return level1;
}

// Groups and devices of a tree, breadth first; the level-1 list is left
// empty.
QVSession::Collections groups_of(const QVTreePtr& tree, QMap<QString, QString> index) {
    auto top = std::make_shared<QVObjNode>();
    top->setNodeHandel(sorted_root(tree));
    // Each group in turn adds its subgroups to the walk and its devices to
    // the device list.
    QList<QVObjNodePtr> groups{top};
    QList<QVObjNodePtr> devices;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QVObjNodePtr g = groups[i];
        groups += g->SubGroups();
        devices += g->Devices();
    }
    QVSession::Collections next;
    next.AllGroup = groups;
    next.AllDevice = devices;
    for (const QVObjNodePtr& g : groups) {
        const QString key = node_id_text(g->getNodeHandel());
        next.groupData.insert(key, g);
        next.AllgroupAnddevData.insert(key, g);
    }
    // Keys of an earlier tree stay unless overwritten: the player may still
    // hold an index it was handed.
    next.DictCurDevAtindex = std::move(index);
    int position = 0;
    for (const QVObjNodePtr& d : devices) {
        char* sn = nullptr;
        sdk_node_get_sn(d->getNodeHandel(), &sn);
        const QString key = node_id_text(d->getNodeHandel());
        const QString sn_key = sn != nullptr && *sn != '\0' ? QString::fromUtf8(sn) : key;
        next.deviceData.insert(sn_key, d);
        next.AllgroupAnddevData.insert(key, d);
        next.DictCurDevAtindex.insert(key, QString::number(position++));
    }
    return next;
}

}  // namespace

QVSession::QVSession(QObject* parent) : QObject(parent) {}

namespace {
using NodeDict = QHash<QString, QVObjNodePtr>;
using IndexDict = QMap<QString, QString>;
using NodeList = QList<QVObjNodePtr>;
}  // namespace

#define QV_SESSION_GET(type, name, field) \
    type QVSession::name() const {        \
        std::lock_guard lock(mutex_);     \
        return field;                     \
    }
QV_SESSION_GET(sdk_server_handle, server, server_)
QV_SESSION_GET(QVTreePtr, tree, tree_)
QV_SESSION_GET(_USER_INFO*, userInfo, user_)
QV_SESSION_GET(int64_t, rights, rights_)
QV_SESSION_GET(QString, serverStr, serverStr_)
QV_SESSION_GET(QString, loginUserName, name_)
QV_SESSION_GET(QString, loginPass, password_)
QV_SESSION_GET(NodeList, AllGroup, collections_.AllGroup)
QV_SESSION_GET(NodeList, AllDevice, collections_.AllDevice)
QV_SESSION_GET(NodeList, expandViewArray, collections_.expandViewArray)
QV_SESSION_GET(NodeDict, groupData, collections_.groupData)
QV_SESSION_GET(NodeDict, deviceData, collections_.deviceData)
QV_SESSION_GET(NodeDict, AllgroupAnddevData, collections_.AllgroupAnddevData)
QV_SESSION_GET(IndexDict, DictCurDevAtindex, collections_.DictCurDevAtindex)
QV_SESSION_GET(int, badge, badge_)
QV_SESSION_GET(QStringList, notificationProfile, notificationProfile_)
QV_SESSION_GET(uint64_t, reloginAttempts, attempts_)
#undef QV_SESSION_GET

QVObjNodePtr QVSession::groupWithId(unsigned id) const {
    std::lock_guard lock(mutex_);
    return collections_.groupData.value(QString::number(static_cast<int>(id)));  // "%d"
}

bool QVSession::signedIn() const {
    std::lock_guard lock(mutex_);
    return server_ != nullptr && tree_ != nullptr;
}

QVSession::Lease QVSession::lease() const {
    std::lock_guard lock(mutex_);
    // A call begun while an attempt runs waits for that attempt's outcome
    // rather than starting another one: the running attempt counts as
    // begun after the lease.
    return {server_, relogin_running_ ? attempts_ - 1 : attempts_};
}

void QVSession::announce() {
    bool now;
    {
        std::lock_guard lock(mutex_);
        now = server_ != nullptr && tree_ != nullptr;
        if (now == announced_) return;
        announced_ = now;
    }
    emit stateChanged(now);
}

void QVSession::adopt(const Handover& h) {
    // Built before the lock: the walk reads the whole tree.
    QMap<QString, QString> index = DictCurDevAtindex();
    Collections next = groups_of(h.tree, std::move(index));
    next.expandViewArray = top_level(h.tree);
    // What this replaces goes after the lock.
    Collections old_collections;
    QVTreePtr old_tree;
    {
        std::lock_guard lock(mutex_);
        old_collections = std::exchange(collections_, std::move(next));
        old_tree = std::exchange(tree_, h.tree);
        user_ = h.user;
        rights_ = h.rights;
        name_ = h.name;
        password_ = h.password;
        server_ = h.server;
    }
    announce();
}

QVSession::Handover QVSession::end() {
    Handover was;
    Collections old_collections;  // let go after the lock
    {
        std::lock_guard lock(mutex_);
        was.server = std::exchange(server_, nullptr);
        was.tree = std::exchange(tree_, nullptr);
        was.user = user_;
        was.rights = rights_;
        // The device positions stay for the next sign-in; the wrappers
        // would keep the ended session's tree.
        old_collections = std::exchange(collections_, Collections{});
        collections_.DictCurDevAtindex = old_collections.DictCurDevAtindex;
    }
    announce();
    return was;
}

#define QV_SESSION_SET(type, name, field) \
    void QVSession::name(type v) {        \
        {                                 \
            std::lock_guard lock(mutex_); \
            field = v;                    \
        }                                 \
        announce();                       \
    }
QV_SESSION_SET(sdk_server_handle, setServer, server_)
QV_SESSION_SET(_USER_INFO*, setUserInfo, user_)
QV_SESSION_SET(int64_t, setRights, rights_)
QV_SESSION_SET(const QString&, setServerStr, serverStr_)
QV_SESSION_SET(const QString&, setLoginPass, password_)
QV_SESSION_SET(const QStringList&, setNotificationProfile, notificationProfile_)
#undef QV_SESSION_SET

void QVSession::setTree(QVTreePtr tree) {
    {
        std::lock_guard lock(mutex_);
        std::swap(tree_, tree);  // the replaced one goes after the lock
    }
    announce();
}

void QVSession::setCredentials(const QString& name, const QString& password) {
    std::lock_guard lock(mutex_);
    name_ = name;
    password_ = password;
}

void QVSession::setBadge(int count) {
    {
        std::lock_guard lock(mutex_);
        badge_ = count;
    }
    emit badgeChanged(count);
}

void QVSession::rebuildGroups() {
    const QVTreePtr t = tree();
    Collections next = groups_of(t, DictCurDevAtindex());
    std::lock_guard lock(mutex_);
    // A re-sign-in may have replaced the tree meanwhile: its collections win.
    if (tree_ != t) return;
    next.expandViewArray = collections_.expandViewArray;
    // The replaced wrappers (next after the swap) go after the lock.
    std::swap(collections_, next);
}

void QVSession::rebuildTopLevel() {
    const QVTreePtr t = tree();
    QList<QVObjNodePtr> level1 = top_level(t);
    std::lock_guard lock(mutex_);
    if (tree_ != t) return;
    std::swap(collections_.expandViewArray, level1);
}

QVSession::Collections QVSession::build(const QVTreePtr& tree,
                                        const QMap<QString, QString>& previousIndex) {
    Collections c = groups_of(tree, previousIndex);
    c.expandViewArray = top_level(tree);
    return c;
}

int64_t QVSession::rightsOfTree(sdk_tree_handle tree, int64_t previous) {
    int count = 0;
    sdk_tree_get_device_count(tree, &count);
    int64_t rights = previous;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle device = nullptr;
        int64_t power = -1;
        const int at = sdk_tree_get_device_at(tree, i, &device);
        const int rc = sdk_node_get_power_value(device, &power);
        rights = power;
        if (at == SDK_OK && rc == SDK_OK) break;
    }
    return rights;
}

// ---- lost session ----

void QVSession::setLoginTarget(std::function<LoginTarget()> target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
}

bool QVSession::relogin() {
    std::unique_lock lock(mutex_);
    if (relogin_running_) {
        // One attempt at a time: its outcome is this caller's too.
        const uint64_t running = attempts_;
        relogin_done_.wait(lock, [&] { return !relogin_running_ || attempts_ != running; });
        return relogin_result_;
    }
    return attempt(lock);
}

bool QVSession::attempt(std::unique_lock<std::mutex>& lock) {
    // Claimed under the lock that decided it is needed, so no other caller
    // can decide the same in between.
    relogin_running_ = true;
    ++attempts_;
    lock.unlock();
    const bool ok = signInAgain();
    lock.lock();
    relogin_running_ = false;
    relogin_result_ = ok;
    lock.unlock();
    relogin_done_.notify_all();
    return ok;
}

sdk_server_handle QVSession::reestablish(const Lease& failed) {
    std::unique_lock lock(mutex_);
    // Someone else's attempt is under way: its outcome answers this failure
    // too.
    relogin_done_.wait(lock, [&] { return !relogin_running_; });
    // Replaced since the call began (or signed out): that handle is the one
    // to try again on, without another login.
    if (server_ != failed.server) return server_;
    // Signed out, or an attempt began after the call and could not sign in:
    // no second attempt for the same failure.
    if (server_ == nullptr || attempts_ != failed.attempts) return nullptr;
    if (!attempt(lock)) return nullptr;
    return server();
}

bool QVSession::signInAgain() {
    LoginTarget target;
    QString host, name, password;
    sdk_server_handle old_server;
    {
        std::lock_guard lock(mutex_);
        if (target_) target = target_();
        host = serverStr_;
        name = name_;
        password = password_;
        old_server = server_;
    }
    if (host.isEmpty() || name.isEmpty()) return false;
    // The running session is ended first, as the platform may hand the new
    // session the token of one it lost (a restarted platform counts its
    // sessions from the start again): ending the old one after the new
    // login would end the new one with it. The old handle stays in place
    // until a new one replaces it, so the menu and the screens keep the
    // session's state when the sign-in fails; calls on it answer at once,
    // and their callers come back here.
    if (old_server != nullptr) sdk_server_logout(old_server);
    const QByteArray h = host.toUtf8(), user = name.toUtf8(), pass = password.toUtf8(),
                     version = target.clientVersion.toUtf8();
    _SERVER_LOGIN_PARAM param{};
    param.host = h.constData();
    param.port = target.port != 0 ? target.port : 80;
    param.user = user.constData();
    param.password = pass.constData();
    param.client_type = "ios";
    // The desktop window takes the tall phone's layouts.
    param.client_model = "iphone5";
    param.client_version = version.constData();
    param.keep_time = k_keep_time_seconds;
    sdk_server_handle server = nullptr;
    char text[k_login_text_size] = {};
    const int rc = sdk_server_login(&param, &server, text, sizeof text);
    if (rc != SDK_OK) {
        // Signed in but with a text for the user: the login screen would end
        // that session, so it is not kept here either.
        if (rc == k_login_with_text && server != nullptr) sdk_server_logout(server);
        return false;
    }
    // The new session asks what the first sign-in asked before its tree is
    // read, the relay services included: without them the new tree's
    // cameras behind the relay could not be reached. The old session's user
    // record goes with it; the new session's is read here.
    const qv::app::AccountLoad account = qv::app::load_account(server);
    sdk_tree_handle handle = nullptr;
    const bool loaded = account.groups && sdk_tree_get(server, &handle) == SDK_OK;
    QVTreePtr tree = QVTree::adopt(handle);
    if (!loaded || tree == nullptr) {
        tree.reset();
        sdk_server_logout(server);
        return false;
    }
    _USER_INFO* const user_record = account.user;
    // The collections move to the new tree in the same step as the handle.
    // The old tree goes with its last holder: the screens that still show
    // its nodes keep it until they are rebuilt or gone.
    Collections next = build(tree, DictCurDevAtindex());
    QVTreePtr old_tree;
    {
        std::unique_lock lock(mutex_);
        if (server_ != old_server) {
            // Logged out (or signed in afresh) meanwhile: this session is
            // not wanted any more.
            lock.unlock();
            next = Collections{};
            tree.reset();
            sdk_server_logout(server);
            return false;
        }
        old_tree = std::exchange(tree_, std::move(tree));
        std::swap(collections_, next);  // next: the old collections, let go below
        if (user_record != nullptr) user_ = user_record;
        server_ = server;
    }
    announce();
    emit collectionsReplaced();
    return true;
}
