#pragma once
// The contiguous class record every registered class fills: its interface
// table, then the object table, then (strand-bound net classes only) the
// active-object table. Clients reach the later tables at a fixed distance
// behind the interface table.

#include "bas/registry.h"

extern const char* const k_uid_object;         // "uid.quenford.object"
extern const char* const k_uid_active_object;  // "uid.intf.bas.activeobject"

struct object_vtbl_t {
    vtbl_m hdr;
    void* (*create)();
    int (*retain)(void* obj);
    int (*release)(void* obj);
};

class strand_r;

struct active_object_vtbl_t {
    vtbl_m hdr;
    void (*set_strand)(void* obj, strand_r s);
    strand_r (*get_strand)(void* obj);
    void (*open)(void* obj, strand_r s);
    void (*close)(void* obj);
};

template <class Vtbl>
struct class_record_t {
    Vtbl intf;
    object_vtbl_t object;
};

template <class Vtbl>
struct active_class_record_t {
    Vtbl intf;
    object_vtbl_t object;
    active_object_vtbl_t active;
};

template <class T>
struct _bio_binder_object_ {
    static void* create() { return T::create(); }
    static int retain(void* obj) { return static_cast<T*>(obj)->retain(); }
    static int release(void* obj) { return static_cast<T*>(obj)->release(); }
};

inline void vtbl_header_init(vtbl_m& hdr, const char* uid) {
    hdr.uid = uid_from_string(uid).text;
    hdr.owner = nullptr;
    hdr.next = nullptr;
}

// Fills the object table of a record for class T and chains it behind the
// interface table. The interface table's header and slots are filled by the
// class's own registration function before this is called.
template <class T, class Record>
void fill_object_table(Record& record) {
    vtbl_m* first = &record.intf.hdr;
    interface_chain_append(first, first);
    vtbl_header_init(record.object.hdr, k_uid_object);
    record.object.create = &_bio_binder_object_<T>::create;
    record.object.retain = &_bio_binder_object_<T>::retain;
    record.object.release = &_bio_binder_object_<T>::release;
    interface_chain_append(first, &record.object.hdr);
}
