#pragma once
// The XML document object ("uid.impl.xml.xml"): one TinyXML document that is
// built, read, printed and parsed through its registered table. Nodes cross
// the table as untyped pointers into the document; they stay valid until the
// document's content is replaced by decode_string or new_root. Texts handed
// out (getters, encode_string) come from mem_zalloc and the receiver frees
// them with mem_free; get_name points into the document.

#include <cstdint>
#include <memory>
#include <string_view>

#include "bas/bio_base.h"
#include "bas/object_ref.h"

class TiXmlDocument;

struct xml_vtbl_t {
    vtbl_m hdr;
    int (*decode_string)(void* obj, const char* text);
    char* (*encode_string)(void* obj);
    void* (*get_root)(void* obj);
    void* (*new_root)(void* obj, const char* name, const char* version, const char* encoding,
                      const char* standalone);
    int (*get_int)(void* obj, void* node, int def);
    int64_t (*get_int64)(void* obj, void* node, int64_t def);
    double (*get_double)(void* obj, void* node, double def);
    bool (*get_bool)(void* obj, void* node, bool def);
    char* (*get_string)(void* obj, void* node);
    int (*get_attribute_int)(void* obj, void* node, const char* name, int def);
    int64_t (*get_attribute_int64)(void* obj, void* node, const char* name, int64_t def);
    double (*get_attribute_double)(void* obj, void* node, const char* name, double def);
    char* (*get_attribute)(void* obj, void* node, const char* name);
    char* (*get_all_attribute)(void* obj, void* node);
    void (*set_int)(void* obj, void* node, int value);
    void (*set_double)(void* obj, void* node, double value);
    void (*set_bool)(void* obj, void* node, bool value);
    void (*set_string)(void* obj, void* node, const char* text);
    void (*set_attribute_int)(void* obj, void* node, const char* name, int value);
    void (*set_attribute_int64)(void* obj, void* node, const char* name, int64_t value);
    void (*set_attribute_double)(void* obj, void* node, const char* name, double value);
    void (*set_attribute)(void* obj, void* node, const char* name, const char* text);
    void (*remove_attribute)(void* obj, void* node, const char* name);
    void* (*new_child)(void* obj, void* node, const char* name, const char* text);
    bool (*remove_child)(void* obj, void* parent, void* child);
    void* (*get_parent)(void* obj, void* node);
    const char* (*get_name)(void* obj, void* node);
    int (*child_count)(void* obj, void* node);
    void* (*first_child)(void* obj, void* node, const char* name);
    void* (*last_child)(void* obj, void* node, const char* name);
    void* (*prev_sibling)(void* obj, void* node, const char* name);
    void* (*next_sibling)(void* obj, void* node, const char* name);
    void* (*find_all)(void* obj, void* node, const char* name, void** root, void** resume);
    void (*set_int64)(void* obj, void* node, int64_t value);
};

class xml_r : public object_ix_ex<xml_r, xml_vtbl_t, registry_wait::no> {
public:
    static constexpr const char* k_uid = "uid.impl.xml.xml";
    using object_ix_ex::object_ix_ex;

    static const xml_vtbl_t* xml_vtbl() { return vtbl(); }

    int decode_string(const char* text) const { return vtbl()->decode_string(x_self(), text); }
    char* encode_string() const { return vtbl()->encode_string(x_self()); }
    void* get_root() const { return vtbl()->get_root(x_self()); }
    void* new_root(const char* name, const char* version, const char* encoding,
                   const char* standalone) const {
        return vtbl()->new_root(x_self(), name, version, encoding, standalone);
    }
    int get_int(void* node, int def) const { return vtbl()->get_int(x_self(), node, def); }
    int64_t get_int64(void* node, int64_t def) const {
        return vtbl()->get_int64(x_self(), node, def);
    }
    double get_double(void* node, double def) const {
        return vtbl()->get_double(x_self(), node, def);
    }
    bool get_bool(void* node, bool def) const { return vtbl()->get_bool(x_self(), node, def); }
    char* get_string(void* node) const { return vtbl()->get_string(x_self(), node); }
    int get_attribute_int(void* node, const char* name, int def) const {
        return vtbl()->get_attribute_int(x_self(), node, name, def);
    }
    int64_t get_attribute_int64(void* node, const char* name, int64_t def) const {
        return vtbl()->get_attribute_int64(x_self(), node, name, def);
    }
    double get_attribute_double(void* node, const char* name, double def) const {
        return vtbl()->get_attribute_double(x_self(), node, name, def);
    }
    char* get_attribute(void* node, const char* name) const {
        return vtbl()->get_attribute(x_self(), node, name);
    }
    char* get_all_attribute(void* node) const { return vtbl()->get_all_attribute(x_self(), node); }
    void set_int(void* node, int value) const { vtbl()->set_int(x_self(), node, value); }
    void set_double(void* node, double value) const { vtbl()->set_double(x_self(), node, value); }
    void set_bool(void* node, bool value) const { vtbl()->set_bool(x_self(), node, value); }
    void set_string(void* node, const char* text) const {
        vtbl()->set_string(x_self(), node, text);
    }
    void set_attribute_int(void* node, const char* name, int value) const {
        vtbl()->set_attribute_int(x_self(), node, name, value);
    }
    void set_attribute_int64(void* node, const char* name, int64_t value) const {
        vtbl()->set_attribute_int64(x_self(), node, name, value);
    }
    void set_attribute_double(void* node, const char* name, double value) const {
        vtbl()->set_attribute_double(x_self(), node, name, value);
    }
    void set_attribute(void* node, const char* name, const char* text) const {
        vtbl()->set_attribute(x_self(), node, name, text);
    }
    void remove_attribute(void* node, const char* name) const {
        vtbl()->remove_attribute(x_self(), node, name);
    }
    void* new_child(void* node, const char* name, const char* text) const {
        return vtbl()->new_child(x_self(), node, name, text);
    }
    bool remove_child(void* parent, void* child) const {
        return vtbl()->remove_child(x_self(), parent, child);
    }
    void* get_parent(void* node) const { return vtbl()->get_parent(x_self(), node); }
    const char* get_name(void* node) const { return vtbl()->get_name(x_self(), node); }
    int child_count(void* node) const { return vtbl()->child_count(x_self(), node); }
    void* first_child(void* node, const char* name) const {
        return vtbl()->first_child(x_self(), node, name);
    }
    void* last_child(void* node, const char* name) const {
        return vtbl()->last_child(x_self(), node, name);
    }
    void* prev_sibling(void* node, const char* name) const {
        return vtbl()->prev_sibling(x_self(), node, name);
    }
    void* next_sibling(void* node, const char* name) const {
        return vtbl()->next_sibling(x_self(), node, name);
    }
    void* find_all(void* node, const char* name, void** root, void** resume) const {
        return vtbl()->find_all(x_self(), node, name, root, resume);
    }
    void set_int64(void* node, int64_t value) const { vtbl()->set_int64(x_self(), node, value); }
};

// Documents arrive from cameras and platforms. TinyXML parses, prints and
// destroys a document recursively, so nesting deeper than this is refused
// before parsing: real messages nest a handful of levels, while a hostile
// peer could otherwise exhaust the thread's stack (and the four-space
// indentation makes the printed size grow with the square of the depth).
inline constexpr int k_xml_max_nesting = 128;

class xml_t : public bio_base_t<xml_t> {
public:
    xml_t();
    virtual ~xml_t();

    int decode_string(const char* text);
    char* encode_string();
    void* get_root();
    void* new_root(const char* name, const char* version, const char* encoding,
                   const char* standalone);

    int get_int(void* node, int def);
    int64_t get_int64(void* node, int64_t def);
    double get_double(void* node, double def);
    bool get_bool(void* node, bool def);
    char* get_string(void* node);
    int get_attribute_int(void* node, const char* name, int def);
    int64_t get_attribute_int64(void* node, const char* name, int64_t def);
    double get_attribute_double(void* node, const char* name, double def);
    char* get_attribute(void* node, const char* name);
    char* get_all_attribute(void* node);

    void set_int(void* node, int value);
    void set_double(void* node, double value);
    void set_bool(void* node, bool value);
    void set_string(void* node, const char* text);
    void set_int64(void* node, int64_t value);
    void set_attribute_int(void* node, const char* name, int value);
    void set_attribute_int64(void* node, const char* name, int64_t value);
    void set_attribute_double(void* node, const char* name, double value);
    void set_attribute(void* node, const char* name, const char* text);
    void remove_attribute(void* node, const char* name);

    void* new_child(void* node, const char* name, const char* text);
    bool remove_child(void* parent, void* child);
    void* get_parent(void* node);
    const char* get_name(void* node);
    int child_count(void* node);
    void* first_child(void* node, const char* name);
    void* last_child(void* node, const char* name);
    void* prev_sibling(void* node, const char* name);
    void* next_sibling(void* node, const char* name);
    // Walks, over successive calls, every node below the search root whose
    // name matches without regard to case, in document order. *root and
    // *resume belong to the caller, start null and are both null again once
    // the walk is complete.
    void* find_all(void* node, const char* name, void** root, void** resume);

private:
    struct document_deleter {
        void operator()(TiXmlDocument* doc) const;
    };
    std::unique_ptr<TiXmlDocument, document_deleter> doc_;
};

// What get_string answers for an element whose first child is a text node
// of this value (as far as a C string reads it): the text less one pair of
// surrounding double quotes (a lone quote is kept: it neither opens nor
// closes a quoted text); false, no text, when the value is empty.
bool xml_element_text(std::string_view first_text, std::string_view& out);
// The number get_int reads from a text that get_string answered.
int xml_text_int(const char* text);

// Upper bound of the element nesting TinyXML would reach parsing text; one
// pass over the text.
int xml_nesting_bound(std::string_view text);
int xml_nesting_bound(const char* text);

// Fills the class record of "uid.impl.xml.xml" and returns its first table.
vtbl_m* fill_xml_tables();
