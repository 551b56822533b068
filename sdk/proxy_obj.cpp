#include "sdk/proxy_obj.h"

#include <unordered_set>

namespace {

// Every holder alive, so that the ones the application keeps after their
// close (never freed, by design) stay accounted for rather than lost.
struct holder_list_t {
    std::mutex lock;
    std::unordered_set<const proxy_obj_t*> holders;
};

holder_list_t& holder_list() {
    static holder_list_t* list = new holder_list_t;  // outlives every holder
    return *list;
}

}  // namespace

proxy_obj_t::proxy_obj_t() {
    holder_list_t& list = holder_list();
    std::lock_guard<std::mutex> g(list.lock);
    list.holders.insert(this);
}

proxy_obj_t::~proxy_obj_t() {
    holder_list_t& list = holder_list();
    std::lock_guard<std::mutex> g(list.lock);
    list.holders.erase(this);
}

void proxy_obj_t::set_obj(void* obj) {
    if (!obj) return;
    std::lock_guard<std::mutex> g(lock_);
    obj_ = obj;
}

void* proxy_obj_t::get_obj() const {
    std::lock_guard<std::mutex> g(lock_);
    return obj_;
}

void proxy_obj_t::reset_obj() {
    std::lock_guard<std::mutex> g(lock_);
    obj_ = nullptr;
}

void* proxy_obj_t::take_obj() {
    std::lock_guard<std::mutex> g(lock_);
    void* p = obj_;
    obj_ = nullptr;
    return p;
}
