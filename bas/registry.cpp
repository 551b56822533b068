#include "bas/registry.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// A lookup that misses writes the pending map, and lookups can come from any
// thread, so every access takes this one lock. Lookups happen once per
// reference kind per process, so the lock costs nothing in steady state.
struct registry_t {
    std::mutex lock;
    std::map<uid_t_t, vtbl_m*> classes;
    std::multimap<uid_t_t, vtbl_m**> pending;
};

registry_t& registry() {
    static registry_t* r = new registry_t;  // never destroyed: tables outlive every static
    return *r;
}

}  // namespace

int uid_compare(const char* a, const char* b) {
    const signed char* x = reinterpret_cast<const signed char*>(a) + 4;
    const signed char* y = reinterpret_cast<const signed char*>(b) + 4;
    for (;; ++x, ++y) {
        if (*x != *y) {
            if (*x == 0) return -1;
            if (*y == 0) return 1;
            return *x < *y ? -1 : 1;
        }
        if (*x == 0) return 0;
    }
}

void class_registry_register(vtbl_m* first) {
    registry_t& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const uid_t_t id{first->uid};
    if (!r.classes.emplace(id, first).second) return;
    auto [begin, end] = r.pending.equal_range(id);
    for (auto it = begin; it != end; ++it) std::atomic_ref<vtbl_m*>(*it->second).store(first);
    r.pending.erase(begin, end);
}

vtbl_m* class_registry_lookup(const char* uid, vtbl_m** slot) {
    registry_t& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const uid_t_t id{uid};
    auto found = r.classes.find(id);
    if (found != r.classes.end()) return found->second;
    std::atomic_ref<vtbl_m*>(*slot).store(nullptr);
    r.pending.emplace(id, slot);
    return nullptr;
}

void interface_chain_append(vtbl_m* first, vtbl_m* table) {
    table->owner = first;
    if (table == first) return;
    vtbl_m* last = first;
    while (last->next) last = last->next;
    last->next = table;
}
