/*
 * Drives one login at a time. login() checks the fields on the UI thread, starts a guard race and
 * hands a shared Attempt to a background thread. That thread signs in, loads the account and the
 * tree, and hands the result to the session in one locked step. The background steps touch only
 * the Attempt and reach the sequence through its guarded pointer on the UI thread, so the sequence
 * may be deleted meanwhile. Progress and success are posted and waited on; failures are posted
 * without waiting. The reload path works on the session's own handles and the same shared lock,
 * never on the sequence.
 */
#include "app/shell/login/QVLoginSequence.h"

#include "app/platform/background.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"
#include "app/shell/core/account_load.h"

namespace qv::app {
namespace {

constexpr const char* kFieldsRefused = "用户名或密码错误";
constexpr const char* kLoginFailed = "登录失败";
constexpr int kKeepTimeSeconds = 60;

}  // namespace

// Everything one login carries across threads, shared by the background steps and current_, so it
// lives until both let it go.
struct QVLoginSequence::Attempt {
    QPointer<QVLoginSequence> owner;
    QVLoginSession session;
    QString name;
    QString password;
    bool remember = false;
    // Decides between the platform's answer and the guard: only the side whose claim() succeeds
    // goes on to report the outcome.
    std::shared_ptr<plat::TimeoutRace> race;
    sdk_server_handle server = nullptr;
    QVTreePtr tree;
    sdk_node_handle root = nullptr;
    qint64 power = 0;
    // The same mutex as the sequence's myLock_, held by its own shared pointer so the background
    // step never needs the sequence to lock it.
    std::shared_ptr<std::mutex> rebuildLock;
};

QVLoginSequence::QVLoginSequence(QVLoginSession session, QObject* parent)
    : QObject(parent), session_(std::move(session)) {}

QVLoginSequence::~QVLoginSequence() = default;

QVTreePtr QVLoginSequence::tree() const {
    return session_.tree ? session_.tree() : nullptr;
}

qint64 QVLoginSequence::actorPower() const {
    return session_.rights ? session_.rights() : 0;
}

void QVLoginSequence::setBusy(bool busy) {
    // Emits only on a change, so a repeated call with the same value stays silent.
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged(busy);
}

void QVLoginSequence::finishFailed(const QString& text) {
    // Dropping current_ releases the sequence's share of the attempt; the background thread may
    // still hold its own.
    current_.reset();
    setBusy(false);
    emit failed(text);
}

void QVLoginSequence::login(const QString& name, const QString& password, bool remember) {
    plat::assert_ui_thread("QVLoginSequence::login");
    // A second press while a login runs is ignored, not queued.
    if (busy_) return;
    setBusy(true);
    emit progress("5%", QString());
    // Empty fields or no platform address fail at once, before any guard or thread starts; busy
    // goes true then false, so busyChanged fires twice.
    if (session_.serverStr().isEmpty() || name.isEmpty() || password.isEmpty()) {
        finishFailed(kFieldsRefused);
        return;
    }
    emit progress("10%", "登录平台...");

    auto a = std::make_shared<Attempt>();
    a->owner = this;
    a->session = session_;
    a->name = name;
    a->password = password;
    a->remember = remember;
    a->rebuildLock = myLock_;
    // A tree without devices leaves the rights mask as it was.
    a->power = actorPower();
    QPointer<QVLoginSequence> owner(this);
    // The guard keeps only a guarded pointer: a sequence deleted before the guard fires is not
    // touched.
    a->race = plat::TimeoutRace::start(kLoginGuard, [owner] {
        if (owner) owner->finishFailed(kLoginFailed);
    });
    current_ = a;
    // The job holds the attempt, not the sequence, so the background thread keeps what it needs
    // alive on its own.
    plat::run_in_background([a] { authenticate(a); });
}

void QVLoginSequence::onUi(const std::shared_ptr<Attempt>& a,
                           std::function<void(QVLoginSequence*)> fn, bool wait) {
    // The guarded pointer is checked on the UI thread inside the job, so a sequence deleted before
    // the job runs is skipped.
    QPointer<QVLoginSequence> owner = a->owner;
    auto job = [owner, fn = std::move(fn)] {
        if (owner) fn(owner.data());
    };
    // With wait, the background thread blocks until the UI thread has run the job, so each
    // progress text and the success land before the next step starts.
    if (wait)
        plat::post_and_wait(job);
    else
        plat::post(job);
}

void QVLoginSequence::reportProgress(const std::shared_ptr<Attempt>& a, const char* percent,
                                     const char* stage) {
    const QString p = QString::fromUtf8(percent);
    const QString s = QString::fromUtf8(stage);
    onUi(
        a, [p, s](QVLoginSequence* self) { emit self->progress(p, s); }, true);
}

void QVLoginSequence::authenticate(const std::shared_ptr<Attempt>& a) {
    const QByteArray host = a->session.serverStr().toUtf8();
    const QByteArray user = a->name.toUtf8();
    const QByteArray password = a->password.toUtf8();
    const QByteArray model = a->session.clientModel().toUtf8();
    const QByteArray version = a->session.clientVersion().toUtf8();
    _SERVER_LOGIN_PARAM param{};
    param.host = host.constData();
    param.port = a->session.platformPort();
    param.user = user.constData();
    param.password = password.constData();
    param.client_type = "ios";
    param.client_model = model.constData();
    param.client_version = version.constData();
    param.keep_time = kKeepTimeSeconds;
    // The SDK writes its description here; the last byte is set to zero afterwards so the text
    // ends inside the buffer whatever was written.
    char text[kDescriptionBytes] = {};
    sdk_server_handle server = nullptr;
    const int rc = sdk_server_login(&param, &server, text, kDescriptionBytes);
    text[kDescriptionBytes - 1] = '\0';

    if (rc != SDK_OK) {
        // Signed in, but with a text for the user instead of going on: that
        // session is never used, so it is ended here rather than leaked.
        if (rc == kLoginWithText && server) sdk_server_logout(server);
        // The text is shown only when the platform's answer wins the race; once the guard has
        // fired, its own failure has already been shown.
        if (a->race->claim()) {
            const QString description = QString::fromUtf8(text);
            onUi(
                a, [description](QVLoginSequence* self) { self->finishFailed(description); },
                false);
        }
        return;
    }
    if (!a->race->claim()) {
        // The guard already failed this login: a late session is ended at
        // once and never handed to the application.
        sdk_server_logout(server);
        return;
    }
    // The server is kept only after the race is won, so fail() never logs out a session the guard
    // has already given up.
    a->server = server;
    reportProgress(a, "30%", "获取设备列表...");
    loadDeviceList(a);
}

void QVLoginSequence::fail(const std::shared_ptr<Attempt>& a) {
    // Nothing was handed to the session yet: what the attempt took is its own.
    a->tree.reset();
    // The logout runs on this background thread; the UI hears only the generic failure text, never
    // the reason.
    if (a->server) sdk_server_logout(a->server);
    onUi(
        a, [](QVLoginSequence* self) { self->finishFailed(kLoginFailed); }, false);
}

void QVLoginSequence::loadDeviceList(const std::shared_ptr<Attempt>& a) {
    sdk_server_handle server = a->server;
    // Each stage posts its progress text and waits for it, so the percentages appear in order: 60,
    // 70, then 80 when the relay services came back.
    const AccountLoad account = load_account(server, [&a](AccountStage stage) {
        switch (stage) {
            case AccountStage::user:
                return reportProgress(a, "60%", "获取用户信息...");
            case AccountStage::relay:
                return reportProgress(a, "70%", "获取连接信息...");
            case AccountStage::relay_loaded:
                return reportProgress(a, "80%", "获取设备树...");
        }
    });
    // Without the group list the session is logged out and nothing more is asked.
    if (!account.groups) return fail(a);
    _USER_INFO* user = account.user;

    sdk_tree_handle tree = nullptr;
    // The handle is wrapped at once, so fail() releases the tree by dropping the wrapper.
    if (sdk_tree_get(server, &tree) == SDK_OK) a->tree = QVTree::adopt(tree);
    if (!a->tree) return fail(a);
    // rightsOfTree is given the previous mask to fall back on.
    a->power = QVSession::rightsOfTree(tree, a->power);

    reportProgress(a, "95%", "设备树排序...");
    sdk_tree_get_root(tree, &a->root);
    sdk_tree_sort(tree, a->root, SORT_MODE_DEFAULT);
    // A tree without a root fails the login: the wrapper drops the tree and the session is logged
    // out.
    if (!a->root) return fail(a);

    reportProgress(a, "100%", "");
    {
        // One step: the session builds the collections of this tree, then
        // takes the handle. The menu and the screens take a session handle
        // as "signed in", and must never meet the collections of the tree
        // the previous logout released.
        std::lock_guard lock(*a->rebuildLock);
        a->session.handOver({.server = server,
                             .tree = a->tree,
                             .user = user,
                             .rights = a->power,
                             .name = a->name,
                             .password = a->password});
    }
    // The account is stored only after the handover, through the caller's function, which may
    // itself wait on the UI thread.
    a->session.storeAccount(a->name, a->password, a->remember);
    onUi(
        a,
        [a](QVLoginSequence* self) {
            // current_ and busy are cleared before succeeded is emitted, so its handlers already
            // see an idle sequence.
            self->current_.reset();
            self->setBusy(false);
            emit self->succeeded(a->power);
        },
        true);
    a->session.startTraffic();
}

void QVLoginSequence::endSession() {
    plat::assert_ui_thread("QVLoginSequence::endSession");
    // The session is gone for the menu and the screens at once; the logout
    // itself may take the platform's time.
    const QVSession::Handover was =
        session_.takeSession ? session_.takeSession() : QVSession::Handover{};
    if (!was.server) return;
    // Only the server is captured; the tree in the handover goes with its last holder once `was`
    // leaves scope.
    plat::run_in_background([server = was.server] { sdk_server_logout(server); });
}

sdk_node_handle QVLoginSequence::reloadGroups(const QVLoginSession& session,
                                              std::mutex& rebuildLock) {
    const sdk_server_handle server = session.server ? session.server() : nullptr;
    const QVTreePtr tree = session.tree ? session.tree() : nullptr;
    // A reload needs both handles; a signed-out session gives null and the caller hears of no
    // rebuild.
    if (!server || !tree) return nullptr;
    // The group list's code is not checked; the root read below decides whether a rebuild follows.
    sdk_server_get_group_list(server);
    // A reload replaces the tree's nodes: the root is taken afresh.
    sdk_node_handle root = nullptr;
    sdk_tree_get_root(tree->handle(), &root);
    sdk_tree_sort(tree->handle(), root, SORT_MODE_DEFAULT);
    if (!root) return nullptr;
    // Only the rebuild runs under the lock, the same one the login's handover takes, so a rebuild
    // and a handover do not interleave.
    std::lock_guard lock(rebuildLock);
    session.rebuildNodes(root);
    return root;
}

bool QVLoginSequence::updateGroupOrDeviceData() {
    if (!reloadGroups(session_, *myLock_)) return false;
    // Emitted on the calling thread, which may be a background thread.
    emit nodesRebuilt();
    return true;
}

std::function<void()> QVLoginSequence::reloadInBackground() {
    plat::assert_ui_thread("QVLoginSequence::reloadInBackground");
    QPointer<QVLoginSequence> self(this);
    // The job copies the session's functions and the shared lock, so it can run after the sequence
    // is deleted; only the news goes through the guarded pointer.
    return [self, session = session_, rebuildLock = myLock_] {
        if (!reloadGroups(session, *rebuildLock)) return;
        plat::post([self] {
            if (self) emit self->nodesRebuilt();
        });
    };
}

}  // namespace qv::app
