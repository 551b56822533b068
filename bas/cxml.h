#pragma once
// Cursor on an XML document object: messages are built by chains of calls
// that create children and step back to parents, and read by moving the
// cursor to named children and siblings. Copies share the document (it lives
// while any cursor on it does) but each has its own cursor and search state.
// A null cursor makes every operation do nothing, so a chain of building
// calls after a failed step does nothing.

#include <cstdint>

#include "bas/xml.h"

class CXml {
public:
    CXml();  // a new, empty document of its own
    CXml(const CXml& other);
    CXml& operator=(const CXml& other);
    ~CXml();

    // The cursor becomes the new root element after the declaration line.
    CXml& new_root(const char* name, const char* version, const char* encoding,
                   const char* standalone);
    // The cursor becomes the new child; text may be null.
    CXml& new_child(const char* name, const char* text);
    CXml& get_parent();
    CXml& set_attribute(const char* name, const char* text);
    CXml& set_attribute_int(const char* name, int value);
    CXml& set_string(const char* text);
    CXml& set_int(int value);
    CXml& set_int64(int64_t value);
    CXml& set_bool(bool value);

    // 0 parsed, -1 failed. The old content is gone either way, so this
    // cursor and its search state are cleared.
    int decode(const char* text);
    // The printed document for the caller to mem_free, or null.
    char* encode() const;

    CXml& get_root();
    // Exact, case-sensitive names; on a miss the cursor stays.
    bool first_child(const char* name);
    bool next_sibling(const char* name);
    // Successive matches below the cursor's position when the search began,
    // names compared without regard to case; false once the subtree is
    // walked, which ends the search.
    bool find_all(const char* name);

    char* get_string() const;  // the caller mem_frees it
    int get_int(int def) const;
    int64_t get_int64(int64_t def) const;
    bool get_bool(bool def) const;
    char* get_attribute(const char* name) const;  // the caller mem_frees it
    // 0, not def, without a cursor.
    int get_attribute_int(const char* name, int def) const;
    int child_count() const;
    bool valid() const { return cursor_ != nullptr; }

private:
    // Moves the cursor to found; a failed step leaves it where it was.
    bool i_move_to(void* found);

    xml_r doc_;
    void* cursor_ = nullptr;
    void* search_root_ = nullptr;
    void* resume_ = nullptr;
};
