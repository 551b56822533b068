/*
 * Exposes xml_t through a C-style table of function pointers, so clients that only hold a void*
 * object can drive it. Each slot is a static forwarder that casts the opaque object back to xml_t
 * and calls the member of the same name with its arguments unchanged. fill_xml_tables writes the
 * header and every slot into one global record, then fills that record's object table.
 * register_xml hands the header to the class registry. A namespace-scope constant passes
 * register_xml to the autorun helper during static initialisation, and the record is filled at
 * most once.
 */
#include <cstddef>

#include "bas/class_record.h"
#include "bas/xml.h"

namespace {

// Every forwarder has the exact signature of its table slot, so its address can be stored as a
// plain function pointer. The object pointer is cast without any check, so it must really point at
// a T.
template <class T>
struct _bio_binder_xml_ {
    static int decode_string(void* obj, const char* text) {
        return static_cast<T*>(obj)->decode_string(text);
    }
    static char* encode_string(void* obj) { return static_cast<T*>(obj)->encode_string(); }
    static void* get_root(void* obj) { return static_cast<T*>(obj)->get_root(); }
    static void* new_root(void* obj, const char* name, const char* version, const char* encoding,
                          const char* standalone) {
        return static_cast<T*>(obj)->new_root(name, version, encoding, standalone);
    }
    static int get_int(void* obj, void* node, int def) {
        return static_cast<T*>(obj)->get_int(node, def);
    }
    static int64_t get_int64(void* obj, void* node, int64_t def) {
        return static_cast<T*>(obj)->get_int64(node, def);
    }
    static double get_double(void* obj, void* node, double def) {
        return static_cast<T*>(obj)->get_double(node, def);
    }
    static bool get_bool(void* obj, void* node, bool def) {
        return static_cast<T*>(obj)->get_bool(node, def);
    }
    static char* get_string(void* obj, void* node) {
        return static_cast<T*>(obj)->get_string(node);
    }
    static int get_attribute_int(void* obj, void* node, const char* name, int def) {
        return static_cast<T*>(obj)->get_attribute_int(node, name, def);
    }
    static int64_t get_attribute_int64(void* obj, void* node, const char* name, int64_t def) {
        return static_cast<T*>(obj)->get_attribute_int64(node, name, def);
    }
    static double get_attribute_double(void* obj, void* node, const char* name, double def) {
        return static_cast<T*>(obj)->get_attribute_double(node, name, def);
    }
    static char* get_attribute(void* obj, void* node, const char* name) {
        return static_cast<T*>(obj)->get_attribute(node, name);
    }
    static char* get_all_attribute(void* obj, void* node) {
        return static_cast<T*>(obj)->get_all_attribute(node);
    }
    static void set_int(void* obj, void* node, int value) {
        static_cast<T*>(obj)->set_int(node, value);
    }
    static void set_double(void* obj, void* node, double value) {
        static_cast<T*>(obj)->set_double(node, value);
    }
    static void set_bool(void* obj, void* node, bool value) {
        static_cast<T*>(obj)->set_bool(node, value);
    }
    static void set_string(void* obj, void* node, const char* text) {
        static_cast<T*>(obj)->set_string(node, text);
    }
    static void set_attribute_int(void* obj, void* node, const char* name, int value) {
        static_cast<T*>(obj)->set_attribute_int(node, name, value);
    }
    static void set_attribute_int64(void* obj, void* node, const char* name, int64_t value) {
        static_cast<T*>(obj)->set_attribute_int64(node, name, value);
    }
    static void set_attribute_double(void* obj, void* node, const char* name, double value) {
        static_cast<T*>(obj)->set_attribute_double(node, name, value);
    }
    static void set_attribute(void* obj, void* node, const char* name, const char* text) {
        static_cast<T*>(obj)->set_attribute(node, name, text);
    }
    static void remove_attribute(void* obj, void* node, const char* name) {
        static_cast<T*>(obj)->remove_attribute(node, name);
    }
    static void* new_child(void* obj, void* node, const char* name, const char* text) {
        return static_cast<T*>(obj)->new_child(node, name, text);
    }
    static bool remove_child(void* obj, void* parent, void* child) {
        return static_cast<T*>(obj)->remove_child(parent, child);
    }
    static void* get_parent(void* obj, void* node) {
        return static_cast<T*>(obj)->get_parent(node);
    }
    static const char* get_name(void* obj, void* node) {
        return static_cast<T*>(obj)->get_name(node);
    }
    static int child_count(void* obj, void* node) {
        return static_cast<T*>(obj)->child_count(node);
    }
    static void* first_child(void* obj, void* node, const char* name) {
        return static_cast<T*>(obj)->first_child(node, name);
    }
    static void* last_child(void* obj, void* node, const char* name) {
        return static_cast<T*>(obj)->last_child(node, name);
    }
    static void* prev_sibling(void* obj, void* node, const char* name) {
        return static_cast<T*>(obj)->prev_sibling(node, name);
    }
    static void* next_sibling(void* obj, void* node, const char* name) {
        return static_cast<T*>(obj)->next_sibling(node, name);
    }
    static void* find_all(void* obj, void* node, const char* name, void** root, void** resume) {
        return static_cast<T*>(obj)->find_all(node, name, root, resume);
    }
    static void set_int64(void* obj, void* node, int64_t value) {
        static_cast<T*>(obj)->set_int64(node, value);
    }
};

// Clients reach the object table at a fixed distance behind the interface
// table, so the slot count is part of the interface.
constexpr size_t k_xml_slot_count = 34;
// The table must be exactly the header plus 34 function-pointer-sized slots. If a slot is added
// without raising the count, or padding appears, the build stops. For example, with 8-byte
// pointers the slots take 34 × 8 = 272 bytes after the header.
static_assert(sizeof(xml_vtbl_t) == sizeof(vtbl_m) + k_xml_slot_count * sizeof(void (*)()));

// The record has static storage for the whole program. That keeps the header pointer handed to the
// registry valid, as well as any table pointers clients keep.
class_record_t<xml_vtbl_t> g_xml_record;

}  // namespace

// Stamps the header with xml_r::k_uid, assigns one forwarder per slot, and fills the object table.
// It answers the header's address, which is the handle the registry receives.
vtbl_m* fill_xml_tables() {
    using B = _bio_binder_xml_<xml_t>;
    xml_vtbl_t& t = g_xml_record.intf;
    vtbl_header_init(t.hdr, xml_r::k_uid);
    // There is one assignment per slot, 34 in all, matching k_xml_slot_count. Each assignment
    // names its field, so their order does not matter. A slot left unassigned keeps the zero value
    // of the static record.
    t.decode_string = &B::decode_string;
    t.encode_string = &B::encode_string;
    t.get_root = &B::get_root;
    t.new_root = &B::new_root;
    t.get_int = &B::get_int;
    t.get_int64 = &B::get_int64;
    t.get_double = &B::get_double;
    t.get_bool = &B::get_bool;
    t.get_string = &B::get_string;
    t.get_attribute_int = &B::get_attribute_int;
    t.get_attribute_int64 = &B::get_attribute_int64;
    t.get_attribute_double = &B::get_attribute_double;
    t.get_attribute = &B::get_attribute;
    t.get_all_attribute = &B::get_all_attribute;
    t.set_int = &B::set_int;
    t.set_double = &B::set_double;
    t.set_bool = &B::set_bool;
    t.set_string = &B::set_string;
    t.set_attribute_int = &B::set_attribute_int;
    t.set_attribute_int64 = &B::set_attribute_int64;
    t.set_attribute_double = &B::set_attribute_double;
    t.set_attribute = &B::set_attribute;
    t.remove_attribute = &B::remove_attribute;
    t.new_child = &B::new_child;
    t.remove_child = &B::remove_child;
    t.get_parent = &B::get_parent;
    t.get_name = &B::get_name;
    t.child_count = &B::child_count;
    t.first_child = &B::first_child;
    t.last_child = &B::last_child;
    t.prev_sibling = &B::prev_sibling;
    t.next_sibling = &B::next_sibling;
    t.find_all = &B::find_all;
    t.set_int64 = &B::set_int64;
    // This runs after every interface slot is set, so the object table is built from a complete
    // record.
    fill_object_table<xml_t>(g_xml_record);
    return &t.hdr;
}

// The function-local static runs fill_xml_tables only on the first call, and C++ makes that
// initialisation happen once even across threads. Registration itself repeats on every call,
// always with the same header pointer.
void register_xml() {
    // Filling the record twice would rewrite tables that clients already use.
    static vtbl_m* first = fill_xml_tables();
    class_registry_register(first);
}

namespace {
// Initialising this constant hands register_xml to the helper before main. The stored int is not
// read by any code shown here.
const int g_xml_registered = _autorun_help_get_result_(&register_xml);
}
