#pragma once
// The device screens' session over the application delegate: its handles,
// node collections, re-login and auto-play request. Installed as the
// default session; tests install their own.

#include "tree_session.h"

namespace qv::tree {

class DelegateTreeSession : public TreeSession {
public:
    sdk_server_handle server() const override;
    sdk_tree_handle tree() const override;
    int64_t deviceActor() const override;
    std::vector<QVObjNodePtr> expandViewArray() const override;
    SearchScope searchScope() const override;
    int deviceIndex(unsigned id) const override;
    bool hasSerialNumber(const QString& sn) const override;
    bool reconnectAndRebuild() override;
    void updateGroupOrDeviceData() override;
    std::optional<QString> takeAutoPlay() override;
};

}  // namespace qv::tree
