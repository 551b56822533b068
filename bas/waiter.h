#pragma once
// Turns an asynchronous operation into a blocking one: a callback built from
// the waiter stores the completion's arguments and sets the waiter's event,
// while the caller blocks in wait and then reads the values.
//
//   bas::TAsynWaiter<void(int, int)> waiter;
//   bas::callback<void(int, int)> done(waiter);
//   start_operation(done);
//   waiter.wait(k_event_wait_forever);
//   use(waiter.v1(), waiter.v2());
//
// The waiter must outlive every call of its callback, and the waiting thread
// must not be the thread or strand that runs the completion.

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "bas/callback.h"
#include "bas/ipc/event.h"

namespace bas {

namespace priv {
// Parameters are passed by value; a slot keeps the plain type.
template <class P>
using storage_type = std::remove_cv_t<std::remove_reference_t<P>>;
}  // namespace priv

template <class... A>
class TAsynWaiter<void(A...)> {
public:
    // The flag has no effect; it is kept for callers that pass one.
    explicit TAsynWaiter(bool = false) { event_.x_new_instance(); }
    ~TAsynWaiter() { event_.release(); }
    TAsynWaiter(const TAsynWaiter&) = delete;
    TAsynWaiter& operator=(const TAsynWaiter&) = delete;

    // 0 once the callback has run, 1 when ms ran out first (-1: no limit).
    int wait(int ms) { return event_.wait(ms); }

    // The values of the last call, zero before any.
    auto& v1() requires(sizeof...(A) >= 1) { return std::get<0>(values_); }
    auto& v2() requires(sizeof...(A) >= 2) { return std::get<1>(values_); }
    auto& v3() requires(sizeof...(A) >= 3) { return std::get<2>(values_); }
    auto& v4() requires(sizeof...(A) >= 4) { return std::get<3>(values_); }
    auto& v5() requires(sizeof...(A) >= 5) { return std::get<4>(values_); }

    // Target of a callback built from a waiter; storage holds the waiter's
    // address. Values are assigned by their own assignment (a record that
    // hands over its arrays on assignment does so here), then the event is
    // set, which publishes them to the waiting thread.
    static void cbfunc(void* storage, A... a) {
        TAsynWaiter* self = *static_cast<TAsynWaiter**>(storage);
        self->i_store(std::index_sequence_for<A...>(), a...);
        self->event_.set();
    }

private:
    template <std::size_t... I>
    void i_store(std::index_sequence<I...>, A&... a) {
        ((std::get<I>(values_) = a), ...);
    }

    event2_r event_;
    std::tuple<priv::storage_type<A>...> values_{};  // value-initialised: zeroed
};

}  // namespace bas
