#pragma once
// The application's function and user pointer behind a stream or a search,
// in a slot that its close empties. Delivery holds the slot's lock while the
// function runs and the close empties the slot under the same lock, so once
// a close has returned the function is never called again. The lock is
// recursive so that a close from inside the function itself still works.

#include <memory>
#include <mutex>
#include <utility>

namespace sdk {

// What a handle keeps of its slot: enough to empty it.
class app_slot_base_t {
public:
    virtual ~app_slot_base_t() = default;
    virtual void clear() = 0;
};

template <class... A>
class app_slot_t final : public app_slot_base_t {
public:
    using fn_t = void (*)(void*, A...);

    app_slot_t(fn_t fn, void* user) : fn_(fn), user_(user) {}

    // Calls the function unless the slot has been emptied.
    void deliver(A... a) {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (fn_) fn_(user_, std::forward<A>(a)...);
    }

    // Waits for a delivery running on another thread, then empties the slot.
    void clear() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        fn_ = nullptr;
    }

private:
    std::recursive_mutex lock_;
    fn_t fn_;
    void* user_;
};

template <class... A>
using app_slot_ptr = std::shared_ptr<app_slot_t<A...>>;

}  // namespace sdk
