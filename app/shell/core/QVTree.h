#pragma once
// One handle of a session's device tree (sdk_tree_get ... sdk_tree_release),
// shared by everything that keeps one of its nodes. The SDK keeps a tree's
// nodes, those a reload takes out of it included, while a handle of the tree
// is out; so a node held as a QVNodeRef stays readable whatever was signed
// in, reloaded or released meanwhile, and the handle goes with its last
// holder. Nothing else releases a tree handle that the application took.
//
// The release runs on the thread that lets the last holder go: the UI thread
// when a screen goes, a background thread when a new sign-in replaces the
// session's tree that nothing else held, a player's control queue. That is
// fine on any of them: sdk_tree_release waits only for the SDK's list of
// tree locks and for the store's own lock, which a reload holds while it
// applies a reply it has already received (never across a network wait) and
// a node call for one read; freeing the nodes is memory work. The last
// holder is never let go while the session's lock is held.

#include <memory>

#include "sdk/sdk.h"

class QVTree {
public:
    // Takes over handle; null for a null handle.
    static std::shared_ptr<const QVTree> adopt(sdk_tree_handle handle);
    ~QVTree();
    QVTree(const QVTree&) = delete;
    QVTree& operator=(const QVTree&) = delete;

    sdk_tree_handle handle() const { return handle_; }

private:
    explicit QVTree(sdk_tree_handle handle) : handle_(handle) {}

    const sdk_tree_handle handle_;
};

using QVTreePtr = std::shared_ptr<const QVTree>;

inline sdk_tree_handle handle_of(const QVTreePtr& tree) {
    return tree ? tree->handle() : nullptr;
}

// A node with the tree it belongs to: keeping the value keeps the node
// readable. Screens keep nodes only this way (or in a QVObjNode, which holds
// one); a bare sdk_node_handle is for reading at once.
struct QVNodeRef {
    QVTreePtr tree;
    sdk_node_handle node = nullptr;

    explicit operator bool() const { return node != nullptr; }
    // Another node of the same tree.
    QVNodeRef with(sdk_node_handle other) const { return {tree, other}; }
    friend bool operator==(const QVNodeRef& a, const QVNodeRef& b) {
        return a.node == b.node && a.tree == b.tree;
    }
};
