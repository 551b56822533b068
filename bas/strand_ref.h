/*
 * Client reference to the strand object, plus the active-object members of strand-bound net
 * references. strand_r passes its object pointer to the post slot of the strand table;
 * set_threads_count and stop_service are static slots that take no object. active_object_ix finds
 * the active-object table stored after the object table and calls it with the reference's pointer.
 * _bio_binder_active_object_ turns those slots into member calls on a class, and
 * fill_active_object_table fills the table and chains it behind the interface table.
 */
#pragma once
// Client reference to a strand object ("uid.impl.bas.strand"), and the
// active-object members of the strand-bound net references.

#include "bas/object_ref.h"

struct callback_m;
class strand_r;

struct strand_vtbl_t {
    vtbl_m hdr;
    void (*post)(void* obj, callback_m* done);
    void (*set_threads_count)(int n);  // static
    void (*stop_service)();            // static
};

// The strand kind does not wait for registration, so vtbl() returns null until the strand class
// registers.
class strand_r : public object_ix_ex<strand_r, strand_vtbl_t, registry_wait::no> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.strand";
    using object_ix_ex::object_ix_ex;

    static const strand_vtbl_t* strand_vtbl() { return vtbl(); }

    // Queues done on the strand; never runs it before returning.
    void post(callback_m* done) const { vtbl()->post(x_self(), done); }
    static void set_threads_count(int n) { vtbl()->set_threads_count(n); }
    static void stop_service() { vtbl()->stop_service(); }
};

template <class Ref>
class active_object_ix {
public:
    // The active-object table follows the object table directly, in the same way that
    // object_vtbl() finds the object table right after the interface table.
    static const active_object_vtbl_t* active_object_vtbl() {
        const object_vtbl_t* o = Ref::object_vtbl();
        return reinterpret_cast<const active_object_vtbl_t*>(reinterpret_cast<const char*>(o) +
                                                             sizeof(object_vtbl_t));
    }
    void set_strand(strand_r s) { active_object_vtbl()->set_strand(self(), s); }
    strand_r get_strand() { return active_object_vtbl()->get_strand(self()); }
    void open(strand_r s) { active_object_vtbl()->open(self(), s); }
    void close() { active_object_vtbl()->close(self()); }

private:
    // The cast goes through Ref because x_self belongs to Ref's object_ix_ex base and not to this
    // class.
    void* self() { return static_cast<Ref*>(this)->x_self(); }
};

template <class T>
struct _bio_binder_active_object_ {
    static void set_strand(void* obj, strand_r s) { static_cast<T*>(obj)->set_strand(s); }
    static strand_r get_strand(void* obj) { return static_cast<T*>(obj)->get_strand(); }
    static void open(void* obj, strand_r s) { static_cast<T*>(obj)->open(s); }
    static void close(void* obj) { static_cast<T*>(obj)->close(); }
};

// Fills the active-object table of a strand-bound net class's record and
// chains it behind the object table.
template <class T, class Vtbl>
void fill_active_object_table(active_class_record_t<Vtbl>& record) {
    vtbl_header_init(record.active.hdr, k_uid_active_object);
    record.active.set_strand = &_bio_binder_active_object_<T>::set_strand;
    record.active.get_strand = &_bio_binder_active_object_<T>::get_strand;
    record.active.open = &_bio_binder_active_object_<T>::open;
    record.active.close = &_bio_binder_active_object_<T>::close;
    // Sets the active table's owner to the interface table and appends it to that table's next
    // chain.
    interface_chain_append(&record.intf.hdr, &record.active.hdr);
}
