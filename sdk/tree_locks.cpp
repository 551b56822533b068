#include "sdk/tree_locks.h"

#include <algorithm>
#include <mutex>

namespace {

struct tree_list_t {
    std::mutex lock;
    std::vector<retained<device_manager_r>> trees;  // one entry per handle
};

tree_list_t& tree_list() {
    static tree_list_t* list = new tree_list_t;  // outlives every handle
    return *list;
}

bool before(const retained<device_manager_r>& a, const retained<device_manager_r>& b) {
    return a.get().x_self() < b.get().x_self();
}

}  // namespace

void tree_locks_add(const device_manager_r& tree) {
    tree_list_t& list = tree_list();
    std::lock_guard<std::mutex> g(list.lock);
    list.trees.emplace_back(tree);
}

void tree_locks_remove(const device_manager_r& tree) {
    retained<device_manager_r> gone;  // released after the list's lock
    tree_list_t& list = tree_list();
    std::lock_guard<std::mutex> g(list.lock);
    auto it = std::find_if(list.trees.begin(), list.trees.end(),
                           [&](const auto& t) { return t.get().x_self() == tree.x_self(); });
    if (it == list.trees.end()) return;
    gone = std::move(*it);
    list.trees.erase(it);
}

tree_read_guard::tree_read_guard() {
    {
        tree_list_t& list = tree_list();
        std::lock_guard<std::mutex> g(list.lock);
        locked_ = list.trees;
    }
    // One lock per tree, always taken in the same order, so two readers can
    // never wait on each other; taken outside the list's lock, so a reader
    // waiting out a reload does not hold up sdk_tree_get.
    std::sort(locked_.begin(), locked_.end(), before);
    locked_.erase(std::unique(locked_.begin(), locked_.end(),
                              [](const auto& a, const auto& b) {
                                  return a.get().x_self() == b.get().x_self();
                              }),
                  locked_.end());
    for (const auto& t : locked_) t.get().lock();
}

tree_read_guard::tree_read_guard(const device_manager_r& tree) {
    locked_.emplace_back(tree);
    tree.lock();
}

tree_read_guard::~tree_read_guard() {
    for (auto it = locked_.rbegin(); it != locked_.rend(); ++it) it->get().unlock();
}
