/*
 * Forwards every building and reading call to the shared xml_r document together with the current
 * cursor node, and does nothing or gives the default while the cursor is null. Copies retain the
 * document and take over the cursor, search root and resume point, so each copy walks the same
 * tree on its own. new_root, and decode given a text, replace the content and so reset all three
 * node pointers. get_root then sets the cursor again.
 */
#include "bas/cxml.h"

CXml::CXml() {
    doc_.x_new_instance();
}

// Unlike the default constructor, this creates no document of its own: doc_ starts
// default-constructed and operator= takes the other's document.
CXml::CXml(const CXml& other) {
    *this = other;
}

CXml& CXml::operator=(const CXml& other) {
    if (this == &other) return *this;
    // The new document is retained before the old one is released, so assigning between two copies
    // of one document never lets its count fall to zero in between.
    xml_r old = doc_;
    doc_ = other.doc_;
    doc_.retain();
    cursor_ = other.cursor_;
    search_root_ = other.search_root_;
    resume_ = other.resume_;
    old.release();
    return *this;
}

CXml::~CXml() {
    doc_.release();
}

CXml& CXml::new_root(const char* name, const char* version, const char* encoding,
                     const char* standalone) {
    cursor_ = doc_.new_root(name, version, encoding, standalone);
    // The old content is gone; a search into it must not resume.
    search_root_ = nullptr;
    resume_ = nullptr;
    return *this;
}

CXml& CXml::new_child(const char* name, const char* text) {
    if (cursor_) cursor_ = doc_.new_child(cursor_, name, text);
    return *this;
}

CXml& CXml::get_parent() {
    if (cursor_) cursor_ = doc_.get_parent(cursor_);
    return *this;
}

CXml& CXml::set_attribute(const char* name, const char* text) {
    if (cursor_) doc_.set_attribute(cursor_, name, text);
    return *this;
}

CXml& CXml::set_attribute_int(const char* name, int value) {
    if (cursor_) doc_.set_attribute_int(cursor_, name, value);
    return *this;
}

CXml& CXml::set_string(const char* text) {
    if (cursor_) doc_.set_string(cursor_, text);
    return *this;
}

CXml& CXml::set_int(int value) {
    if (cursor_) doc_.set_int(cursor_, value);
    return *this;
}

CXml& CXml::set_int64(int64_t value) {
    if (cursor_) doc_.set_int64(cursor_, value);
    return *this;
}

CXml& CXml::set_bool(bool value) {
    if (cursor_) doc_.set_bool(cursor_, value);
    return *this;
}

int CXml::decode(const char* text) {
    // A null text leaves the document as it was.
    if (text) {
        cursor_ = nullptr;
        search_root_ = nullptr;
        resume_ = nullptr;
    }
    return doc_.decode_string(text);
}

char* CXml::encode() const {
    return doc_.encode_string();
}

CXml& CXml::get_root() {
    // This call is not guarded by the cursor, so it is the way back to a usable cursor after a
    // failed step or a decode. A null root leaves the cursor null.
    cursor_ = doc_.get_root();
    return *this;
}

bool CXml::first_child(const char* name) {
    return cursor_ && i_move_to(doc_.first_child(cursor_, name));
}

bool CXml::next_sibling(const char* name) {
    return cursor_ && i_move_to(doc_.next_sibling(cursor_, name));
}

// search_root_ and resume_ are passed by address, so the document keeps the walk's position in
// this cursor between calls, and each copy continues its own walk.
bool CXml::find_all(const char* name) {
    return cursor_ && i_move_to(doc_.find_all(cursor_, name, &search_root_, &resume_));
}

bool CXml::i_move_to(void* found) {
    if (!found) return false;
    cursor_ = found;
    return true;
}

char* CXml::get_string() const {
    return cursor_ ? doc_.get_string(cursor_) : nullptr;
}

int CXml::get_int(int def) const {
    return cursor_ ? doc_.get_int(cursor_, def) : def;
}

int64_t CXml::get_int64(int64_t def) const {
    return cursor_ ? doc_.get_int64(cursor_, def) : def;
}

bool CXml::get_bool(bool def) const {
    return cursor_ ? doc_.get_bool(cursor_, def) : def;
}

char* CXml::get_attribute(const char* name) const {
    return cursor_ ? doc_.get_attribute(cursor_, name) : nullptr;
}

int CXml::get_attribute_int(const char* name, int def) const {
    return cursor_ ? doc_.get_attribute_int(cursor_, name, def) : 0;
}

int CXml::child_count() const {
    return cursor_ ? doc_.child_count(cursor_) : 0;
}
