#include "tree_session.h"

#include <QStringList>

#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/core/binding_calls.h"
#include "app/shell/core/session_call.h"
#include "node_text.h"

namespace qv::tree {
namespace {

QVAppDelegate* delegate() {
    return QVAppDelegate::sharedAppDelegate();
}

// The values of a dictionary in the order of its keys.
std::vector<QVObjNodePtr> by_key(const QHash<QString, QVObjNodePtr>& dict) {
    QStringList keys = dict.keys();
    keys.sort();
    std::vector<QVObjNodePtr> out;
    for (const QString& k : keys) out.push_back(dict.value(k));
    return out;
}

}  // namespace

TreeSession& tree_session() {
    // Holds no state of its own: every read goes to the delegate.
    static TreeSession session;
    return session;
}

sdk_server_handle TreeSession::server() const {
    return delegate() ? delegate()->Getmyserverid() : nullptr;
}

QVTreePtr TreeSession::tree() const {
    return delegate() ? delegate()->GetTreeHandle() : nullptr;
}

int64_t TreeSession::deviceActor() const {
    return delegate() ? delegate()->deviceActor() : 0;
}

std::vector<QVObjNodePtr> TreeSession::expandViewArray() const {
    if (!delegate()) return {};
    const auto list = delegate()->expandViewArray();
    return {list.begin(), list.end()};
}

SearchScope TreeSession::searchScope() const {
    SearchScope scope;
    if (!delegate()) return scope;
    scope.groups = by_key(delegate()->groupData());
    scope.devices = by_key(delegate()->deviceData());
    return scope;
}

QVObjNodePtr TreeSession::group(unsigned id) const {
    if (!delegate()) return nullptr;
    return delegate()->session().groupWithId(id);
}

QVObjNodePtr TreeSession::device(unsigned id) const {
    if (!delegate()) return nullptr;
    // By the node's own id: the id text keys of the dictionaries are shared
    // with the groups.
    for (const QVObjNodePtr& d : delegate()->AllDevice())
        if (node_id(d->getNodeHandel()) == id) return d;
    return nullptr;
}

int TreeSession::deviceIndex(unsigned id) const {
    if (!delegate()) return 0;
    return delegate()->DictCurDevAtindex().value(QString::number(id)).toInt();
}

bool TreeSession::hasSerialNumber(const QString& sn) const {
    return delegate() && !sn.isEmpty() && delegate()->deviceData().contains(sn);
}

bool TreeSession::reconnectAndRebuild() {
    // The re-sign-in builds the new tree's collections before it hands the
    // new session over, and keeps everything as it was when it fails.
    QVAppDelegate* d = delegate();
    return d && d->reconnectToServer();
}

void TreeSession::updateGroupOrDeviceData() {
    QVAppDelegate* d = delegate();
    if (!d || d->Getmyserverid() == nullptr) return;
    // The running session's groups again, then the lists built from them.
    sdk_server_get_group_list(d->Getmyserverid());
    d->SaveAllGroupOrDevice();
    d->myexpandViewArrayEx();
}

std::optional<QString> TreeSession::takeAutoPlay() {
    QVAppDelegate* d = delegate();
    if (!d || !d->autoPlay()) return std::nullopt;
    const QString sn = d->autoPlayDevice();
    d->setAutoPlay(false);
    d->setAutoPlayDevice(QString());
    return sn;
}

int TreeSession::bindDevice(const QString& sn, const QString& key, int* new_id,
                            const qv::app::BindWatch* watch) {
    return qv::app::bind_on_session(qv::app::app_session(), server(), sn.toUtf8().constData(),
                                    key.toUtf8().constData(), new_id, watch);
}

int TreeSession::renameDevice(int id, const QString& name) {
    return qv::app::rename_on_session(qv::app::app_session(), server(), id,
                                      name.toUtf8().constData());
}

int TreeSession::unbindDevice(unsigned id) {
    return qv::app::unbind_on_session(qv::app::app_session(), server(), static_cast<int>(id));
}

}  // namespace qv::tree
