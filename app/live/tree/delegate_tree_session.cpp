#include "delegate_tree_session.h"

#include <algorithm>

#include "app/shell/core/QVAppDelegate.h"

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

sdk_server_handle DelegateTreeSession::server() const {
    return delegate() ? delegate()->Getmyserverid() : nullptr;
}

sdk_tree_handle DelegateTreeSession::tree() const {
    return delegate() ? delegate()->GetTreeHandle() : nullptr;
}

int64_t DelegateTreeSession::deviceActor() const {
    return delegate() ? delegate()->deviceActor() : 0;
}

std::vector<QVObjNodePtr> DelegateTreeSession::expandViewArray() const {
    if (!delegate()) return {};
    const auto list = delegate()->expandViewArray();
    return {list.begin(), list.end()};
}

SearchScope DelegateTreeSession::searchScope() const {
    SearchScope scope;
    if (!delegate()) return scope;
    scope.groups = by_key(delegate()->groupData());
    scope.devices = by_key(delegate()->deviceData());
    return scope;
}

int DelegateTreeSession::deviceIndex(unsigned id) const {
    if (!delegate()) return 0;
    return delegate()->DictCurDevAtindex().value(QString::number(id)).toInt();
}

bool DelegateTreeSession::hasSerialNumber(const QString& sn) const {
    return delegate() && !sn.isEmpty() && delegate()->deviceData().contains(sn);
}

bool DelegateTreeSession::reconnectAndRebuild() {
    // The re-sign-in builds the new tree's collections before it hands the
    // new session over, and keeps everything as it was when it fails.
    QVAppDelegate* d = delegate();
    return d && d->reconnectToServer();
}

void DelegateTreeSession::updateGroupOrDeviceData() {
    QVAppDelegate* d = delegate();
    if (!d || d->Getmyserverid() == nullptr) return;
    // The running session's groups again, then the lists built from them.
    sdk_server_get_group_list(d->Getmyserverid());
    d->SaveAllGroupOrDevice();
    d->myexpandViewArrayEx();
}

std::optional<QString> DelegateTreeSession::takeAutoPlay() {
    QVAppDelegate* d = delegate();
    if (!d || !d->autoPlay()) return std::nullopt;
    const QString sn = d->autoPlayDevice();
    d->setAutoPlay(false);
    d->setAutoPlayDevice(QString());
    return sn;
}

}  // namespace qv::tree
