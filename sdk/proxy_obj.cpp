#include "sdk/proxy_obj.h"

namespace {

// Every holder alive, so that the ones the application keeps after their
// close (never freed, by design) stay accounted for rather than lost. The
// list runs through the holders themselves: a closed handle keeps nothing
// beyond its holder, where a set would keep a node of its own for each.
struct holder_list_t {
    std::mutex lock;
    proxy_obj_t* first = nullptr;
};

holder_list_t& holder_list() {
    static holder_list_t* list = new holder_list_t;  // outlives every holder
    return *list;
}

}  // namespace

proxy_obj_t::proxy_obj_t() {
    holder_list_t& list = holder_list();
    std::lock_guard<std::mutex> g(list.lock);
    next_ = list.first;
    if (next_) next_->prev_ = this;
    list.first = this;
}

proxy_obj_t::~proxy_obj_t() {
    holder_list_t& list = holder_list();
    std::lock_guard<std::mutex> g(list.lock);
    if (prev_)
        prev_->next_ = next_;
    else
        list.first = next_;
    if (next_) next_->prev_ = prev_;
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
