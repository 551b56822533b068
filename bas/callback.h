#pragma once
// Typed callbacks over one shared callback block. Calling one posts to the
// callback's strand when it has one (always queued, even from code already on
// that strand), otherwise calls the target at once on the emitting thread.

#include <cstddef>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bas/callback_m.h"

namespace bas {

template <class Sig>
class callback;
template <class Sig>
class TAsynWaiter;

namespace detail {

// Holds one reference on one block, or nothing.
class callback_base_t {
public:
    callback_base_t() = default;
    ~callback_base_t() { release(); }
    callback_base_t(const callback_base_t&) = delete;
    callback_base_t& operator=(const callback_base_t&) = delete;

    // A fresh block (count 1), attached: the first step of every binding.
    void prepare_bind() { i_attach(callback_m_create()); }
    // Takes block without retaining it.
    void i_attach(callback_m* block) {
        release();
        m_ = block;
    }
    // Shares block.
    void i_hold(callback_m* block) {
        if (block == m_) return;
        if (block) callback_m_retain(block);
        release();
        m_ = block;
    }
    int retain() { return m_ ? callback_m_retain(m_) : 0; }
    int release() {
        if (!m_) return 0;
        callback_m* b = m_;
        m_ = nullptr;
        return callback_m_release(b);
    }
    void* get_extra_data() const { return m_ ? callback_m_extra_data(m_) : nullptr; }
    void set_funcs(callback_call_fn call, callback_destroy_fn destroy) {
        if (!m_) return;
        callback_m_set_call(m_, call);
        callback_m_set_destroy(m_, destroy);
    }
    void set_strand(strand_r s) {
        if (m_) callback_m_set_strand(m_, s);
    }
    strand_r get_strand() const { return m_ ? callback_m_get_strand(m_) : strand_r(); }
    callback_call_fn get_call() const { return m_ ? callback_m_get_call(m_) : nullptr; }
    callback_m* get_handle() const { return m_; }
    // Silences every holder of the shared block; block and strand stay.
    void reset() {
        if (m_) callback_m_clear(m_);
    }
    bool empty() const { return get_call() == nullptr; }

protected:
    callback_m* m_ = nullptr;
};

template <class T>
struct is_callback : std::false_type {};
template <class Sig>
struct is_callback<callback<Sig>> : std::true_type {};

}  // namespace detail

namespace callback_assigner {

// Object and member function; the object is not retained by the callback.
template <class T, class M>
struct memfun_holder_t {
    T* object;
    M member;
    void (*clear)(void*);
    strand_r strand;
};

// User pointer and plain function taking it first; clear gets the user
// pointer when the last holder goes.
template <class R, class F>
struct stdfun_holder_t {
    void* user;
    F function;
    void (*clear)(void*);
    strand_r strand;
};

template <class T, class M>
using fun_holder_t = memfun_holder_t<T, M>;

}  // namespace callback_assigner

template <class F>
struct funptr_trait {
    static constexpr bool is_member = std::is_member_function_pointer_v<F>;
};

// Member function and object, no clear function, no strand.
template <class T, class R, class... A>
callback_assigner::fun_holder_t<T, R (T::*)(A...)> bind(R (T::*member)(A...), T* object) {
    return {object, member, nullptr, strand_r()};
}

// Plain function with its user pointer, no clear function, no strand.
template <class R, class... A>
callback_assigner::stdfun_holder_t<R, R (*)(void*, A...)> bind(R (*function)(void*, A...),
                                                               void* user) {
    return {user, function, nullptr, strand_r()};
}

template <class... A>
struct signature_t {
    static constexpr std::size_t arity = sizeof...(A);
    template <std::size_t N>
    using param_t = std::tuple_element_t<N, std::tuple<A...>>;
    using forwarder_t = void (*)(void* storage, A...);

    template <class F>
    struct fwd_functor_inplace {
        static void call(void* s, A... a) { (*static_cast<F*>(s))(a...); }
        static void destroy(void* s) { static_cast<F*>(s)->~F(); }
    };
    template <class F>
    struct fwd_functor_indirect {
        static void call(void* s, A... a) { (**static_cast<F**>(s))(a...); }
        static void destroy(void* s) { delete *static_cast<F**>(s); }
    };
    template <class T, class M>
    struct fwd_mfd {
        struct slot_t {
            T* object;
            M member;
        };
        static void call(void* s, A... a) {
            slot_t* slot = static_cast<slot_t*>(s);
            (slot->object->*slot->member)(a...);
        }
    };
    template <class T, void (T::*M)(A...)>
    struct fwd_memfun {
        static void call(void* s, A... a) { ((*static_cast<T**>(s))->*M)(a...); }
    };
    template <class F>
    struct fwd_sfd {
        struct slot_t {
            void* user;
            F function;
            void (*clear)(void*);
        };
        static void call(void* s, A... a) {
            slot_t* slot = static_cast<slot_t*>(s);
            slot->function(slot->user, a...);
        }
        static void clear(void* s) {
            slot_t* slot = static_cast<slot_t*>(s);
            if (slot->clear) slot->clear(slot->user);
        }
    };
};

template <class... A>
class callback<void(A...)> : public detail::callback_base_t {
    static_assert(sizeof...(A) <= 5, "callbacks take at most five parameters");
    using sig = signature_t<A...>;
    using forwarder_t = typename sig::forwarder_t;

public:
    callback() = default;
    callback(const callback& o) : callback_base_t() { i_hold(o.m_); }
    callback(callback& o) : callback_base_t() { i_hold(o.m_); }
    callback(callback&& o) noexcept : callback_base_t() { std::swap(m_, o.m_); }
    callback& operator=(const callback& o) {
        i_hold(o.m_);
        return *this;
    }
    callback& operator=(callback&& o) noexcept {
        if (this != &o) {
            release();
            std::swap(m_, o.m_);
        }
        return *this;
    }

    // Turns a block received through an interface table back into a typed
    // callback, sharing it with its target and strand.
    callback(callback_m* block) { i_hold(block); }

    // A callback of another signature, emitted with the arguments converted.
    template <class... B>
    callback(const callback<void(B...)>& other) {
        assign_functor([other](A... a) { other.emit(a...); });
    }

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!detail::is_callback<D>::value && !std::is_pointer_v<D> &&
                                       std::is_invocable_v<D&, A...>>>
    callback(F&& f) {
        assign_functor(std::forward<F>(f));
    }
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!detail::is_callback<D>::value && !std::is_pointer_v<D> &&
                                       std::is_invocable_v<D&, A...>>>
    callback& operator=(F&& f) {
        assign_functor(std::forward<F>(f));
        return *this;
    }

    template <class T, class M>
    callback(const callback_assigner::memfun_holder_t<T, M>& h) {
        assign(h);
    }
    template <class T, class M>
    callback& operator=(const callback_assigner::memfun_holder_t<T, M>& h) {
        assign(h);
        return *this;
    }
    template <class R, class F>
    callback(const callback_assigner::stdfun_holder_t<R, F>& h) {
        assign(h);
    }
    template <class R, class F>
    callback& operator=(const callback_assigner::stdfun_holder_t<R, F>& h) {
        assign(h);
        return *this;
    }

    // Binds a waiter: the call stores the arguments and sets its event.
    callback(TAsynWaiter<void(A...)>& waiter) {
        prepare_bind();
        set_funcs(reinterpret_cast<callback_call_fn>(&TAsynWaiter<void(A...)>::cbfunc), nullptr);
        *static_cast<TAsynWaiter<void(A...)>**>(get_extra_data()) = &waiter;
    }

    // T::m on object; no strand, the object is not retained.
    template <class T, void (T::*M)(A...)>
    static callback bind(T* object) {
        callback cb;
        cb.prepare_bind();
        cb.set_funcs(reinterpret_cast<callback_call_fn>(&sig::template fwd_memfun<T, M>::call),
                     nullptr);
        *static_cast<T**>(cb.get_extra_data()) = object;
        return cb;
    }

    // The block, not retained, for passing through an interface table.
    operator callback_m*() const { return m_; }

    void emit(A... a) const { i_post(get_strand(), a...); }
    void operator()(A... a) const { emit(a...); }
    // Runs at once, whatever the strand.
    void call(A... a) const { i_call(a...); }

    // Queues on the callback's own strand when it has one, otherwise on s.
    void post(strand_r s) const requires(sizeof...(A) == 0) {
        strand_r own = get_strand();
        i_post(own ? own : s);
    }

    void i_call(A... a) const {
        if (!m_) return;
        const callback_call_fn call = callback_m_get_call(m_);
        if (!call) return;
        reinterpret_cast<forwarder_t>(call)(callback_m_extra_data(m_), a...);
    }

    void i_post(strand_r s, A... a) const {
        if (!s) {
            i_call(a...);
            return;
        }
        callback copy(*this);
        callback<void()> wrapper([copy, a...]() { copy.i_call(a...); });
        s.post(wrapper);
    }

private:
    template <class F>
    void assign_functor(F&& f) {
        using D = std::decay_t<F>;
        prepare_bind();
        void* storage = get_extra_data();
        if constexpr (sizeof(D) <= k_callback_storage_size && alignof(D) <= 8) {
            new (storage) D(std::forward<F>(f));
            set_funcs(
                reinterpret_cast<callback_call_fn>(&sig::template fwd_functor_inplace<D>::call),
                &sig::template fwd_functor_inplace<D>::destroy);
        } else {
            *static_cast<D**>(storage) = new D(std::forward<F>(f));
            set_funcs(
                reinterpret_cast<callback_call_fn>(&sig::template fwd_functor_indirect<D>::call),
                &sig::template fwd_functor_indirect<D>::destroy);
        }
    }

    template <class T, class M>
    void assign(const callback_assigner::memfun_holder_t<T, M>& h) {
        using slot_t = typename sig::template fwd_mfd<T, M>::slot_t;
        static_assert(sizeof(slot_t) <= k_callback_storage_size);
        prepare_bind();
        new (get_extra_data()) slot_t{h.object, h.member};
        set_funcs(reinterpret_cast<callback_call_fn>(&sig::template fwd_mfd<T, M>::call), h.clear);
        set_strand(h.strand);
    }

    template <class R, class F>
    void assign(const callback_assigner::stdfun_holder_t<R, F>& h) {
        using fwd = typename sig::template fwd_sfd<F>;
        using slot_t = typename fwd::slot_t;
        static_assert(sizeof(slot_t) <= k_callback_storage_size);
        prepare_bind();
        new (get_extra_data()) slot_t{h.user, h.function, h.clear};
        set_funcs(reinterpret_cast<callback_call_fn>(&fwd::call), h.clear ? &fwd::clear : nullptr);
        set_strand(h.strand);
    }
};

}  // namespace bas
