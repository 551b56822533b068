#pragma once
// Base of strand-bound classes: the object's members run serialised on its
// strand, its owner may move it onto another strand, and it is deleted on its
// own strand after every piece of work queued before its last release.
//
// T may provide, publicly, any of the hooks below; each defaults to nothing:
//   i_while_init_slots  the object got a strand: bind member callbacks to it
//   i_while_open        after open
//   i_while_close       on the strand, at close
//   i_while_reset_slots on the strand, just before deletion

#include <utility>

#include "bas/bio_base.h"
#include "bas/callback.h"
#include "bas/retained.h"

namespace bas {

template <class T>
class active_object_tt : public bio_base_t<T> {
public:
    // The object's strand, created at first need (before the object is
    // shared, so no lock is needed). Not retained for the caller.
    strand_r get_strand() {
        if (!strand_) {
            strand_.x_new_instance();
            self()->i_while_init_slots();
        }
        return strand_;
    }

    void set_strand(strand_r s) {
        if (s == strand_) return;
        i_clear_strand();
        strand_ = s;
        strand_.retain();
        self()->i_while_init_slots();
    }

    void open(strand_r s) {
        set_strand(s);
        self()->i_while_open();
    }

    // Queued behind the strand's earlier work; afterwards the object has no
    // strand.
    void close() { post_call(&active_object_tt::i_do_close); }

    // Runs member(args...) on the object's strand, or at once when it has
    // none. The bound holder keeps the object alive until the call has run.
    template <class M, class... Args>
    callback<void()> post_call(M member, Args... args) {
        retained<T*> holder(self());
        callback<void()> cb([holder, member, args...]() { (holder.get()->*member)(args...); });
        cb.set_strand(strand_);
        cb.post(strand_r());
        return cb;
    }

    // The count is already 0: deletion is queued on the object's strand
    // without taking a reference.
    void x_destroy_self() {
        callback<void()> cb =
            callback<void()>::template bind<active_object_tt,
                                            &active_object_tt::x_clean_and_delete>(this);
        cb.set_strand(strand_);
        cb.post(strand_r());
    }

    void i_while_init_slots() {}
    void i_while_open() {}
    void i_while_close() {}
    void i_while_reset_slots() {}

protected:
    active_object_tt() = default;
    ~active_object_tt() = default;

    void i_do_close() {
        self()->i_while_close();
        i_clear_strand();
    }

    void x_clean_and_delete() {
        self()->i_while_reset_slots();
        i_clear_strand();
        mem_delete_object<T>(self());
    }

    void i_clear_strand() {
        strand_r held = strand_;
        strand_ = strand_r();
        if (held) held.release();
    }

    T* self() { return static_cast<T*>(this); }

    strand_r strand_;
};

}  // namespace bas
