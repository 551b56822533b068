#pragma once
// Classes of the SDK are reached only through tables of function pointers
// that each class registers under an identifier text at start-up. A client
// names the identifier, finds the table once and calls its slots with the
// object pointer; it never links against the implementing class.

#include <cstddef>

// Identifier of a class or interface: "uid." + area + "." + name. Wraps a
// static text without copying it.
struct uid_t_t {
    const char* text = nullptr;
};

inline uid_t_t uid_from_string(const char* text) {
    return uid_t_t{text};
}

// Compares from the fifth character on ("uid." is skipped unchecked); the
// first differing byte decides as a signed char, a text that ends first
// sorts first.
int uid_compare(const char* a, const char* b);

inline bool operator<(const uid_t_t& a, const uid_t_t& b) {
    return uid_compare(a.text, b.text) < 0;
}

// Header of every registered table; the slots follow it directly.
struct vtbl_m {
    const char* uid;  // identifier of this table
    vtbl_m* owner;    // first table of the class record
    vtbl_m* next;     // following table of the class record, or null
};

// Registers a class record by its first (interface) table. The first
// registration of an identifier stays; later ones change nothing.
void class_registry_register(vtbl_m* first);

// The registered interface table, or null. On a miss null is stored into
// *slot and the slot is queued: the class's registration fills it later.
// Slots are written and must be read atomically (std::atomic_ref).
vtbl_m* class_registry_lookup(const char* uid, vtbl_m** slot);

// Sets table's owner to first and, unless table is first itself, appends it
// to the end of first's chain.
void interface_chain_append(vtbl_m* first, vtbl_m* table);

// Calls fn and returns 0, so that a registration can run from the
// initialiser of a unit-level integer.
template <class F>
int _autorun_help_get_result_(F fn) {
    fn();
    return 0;
}

// Module start-up: each registers the classes of one module again (a repeat
// changes nothing, since every unit registers itself during static
// initialisation).
void module_init_bas();      // register_mutex_event2, then register_timer_times
void module_init_net();      // register_net_classes
void module_init_utility();  // local record, local playback, device search, local capture

void register_mutex_event2();
void register_timer_times();
void register_xml();
