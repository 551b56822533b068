#pragma once
// The blocking half of every waiting call: the caller hands callback() to an
// asynchronous operation, blocks in wait, then reads the values the
// completion gave.
//
//   sdk::waiter_t<void(int, bool)> w;
//   ws.logout(w.callback());
//   w.wait();
//   use(w.v1(), w.v2());
//
// The values and the event live in a counted block that every callback made
// here shares with the waiter, so a completion that comes after the caller
// has returned, or comes twice, writes into memory that is still alive.
// Only the first completion is kept: later ones are dropped, and the values
// the caller reads can never change under it.

#include <atomic>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/ipc/event.h"
#include "bas/retained.h"

namespace sdk {

template <class Sig>
class waiter_t;

template <class... A>
class waiter_t<void(A...)> {
    template <class P>
    using slot_t = std::remove_cv_t<std::remove_reference_t<P>>;

    class block_t : public bio_base_t<block_t> {
    public:
        block_t() { event.x_new_instance(); }
        ~block_t() { event.release(); }

        void answer(A... a) {
            if (answered.exchange(true)) return;
            store(std::index_sequence_for<A...>(), a...);
            event.set();  // publishes the values to the waiting thread
        }

        event2_r event;
        std::tuple<slot_t<A>...> values{};
        std::atomic<bool> answered{false};

    private:
        template <std::size_t... I>
        void store(std::index_sequence<I...>, A&... a) {
            ((std::get<I>(values) = a), ...);
        }
    };

public:
    waiter_t() : block_(mem_create_object<block_t>()) {}
    ~waiter_t() { block_->release(); }
    waiter_t(const waiter_t&) = delete;
    waiter_t& operator=(const waiter_t&) = delete;

    // A callback without a strand that answers this waiter; it runs on
    // whatever thread completes the operation.
    bas::callback<void(A...)> callback() const {
        const retained<block_t*> block(block_);
        return bas::callback<void(A...)>([block](A... a) { block.get()->answer(a...); });
    }

    // Blocks until the first completion (ms -1: without limit). A completion
    // that came before the call is not lost. 0 once answered.
    int wait(int ms = k_event_wait_forever) { return block_->event.wait(ms); }

    // The first completion's values; zero before it.
    auto& v1() requires(sizeof...(A) >= 1) { return std::get<0>(block_->values); }
    auto& v2() requires(sizeof...(A) >= 2) { return std::get<1>(block_->values); }
    const auto& values() const { return block_->values; }

private:
    block_t* block_;  // one reference
};

// Hands start a new waiter's callback, blocks until the first completion
// and returns its values: the whole of a call that only needs the answer.
template <class... A, class Start>
auto wait_values(Start start) {
    waiter_t<void(A...)> w;
    start(w.callback());
    w.wait();
    return w.values();
}

}  // namespace sdk
