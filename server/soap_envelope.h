#pragma once
// What every web-service operation shares: the SOAP 1.2 request envelope,
// argument elements, the walks from a reply's root to its result element,
// field reads, and the two reply shapes decided without any state (the
// boolean result and the fault description).

#include <cstddef>
#include <initializer_list>
#include <string>

#include "bas/cxml.h"
#include "server/msg_type.h"

// The namespace written into the operation element of a request of type.
const std::string& soap_namespace_of(MSG_TYPE_ type);

// Starts doc: declaration, "soap:Envelope" with its four namespace
// attributes, "soap:Body", and the operation element, which holds the cursor
// afterwards.
void BuildEnvelope(const char* op, CXml& doc, MSG_TYPE_ type);

// Argument elements under the cursor; the cursor stays where it is. A null
// text gives an empty element.
void soap_arg(CXml& doc, const char* name, const char* text);
void soap_arg_int(CXml& doc, const char* name, int value);

// One argument element of a request: a text (null gives an empty element)
// or a number.
struct soap_field_t {
    soap_field_t(const char* n, const char* t) : name(n), text(t) {}
    soap_field_t(const char* n, int v) : name(n), value(v), is_int(true) {}
    const char* name;
    const char* text = nullptr;
    int value = 0;
    bool is_int = false;
};
using soap_fields_t = std::initializer_list<soap_field_t>;

// BuildEnvelope followed by the argument elements, in order.
void BuildRequest(const char* op, CXml& doc, MSG_TYPE_ type, soap_fields_t fields);

// Decodes a reply into xml. A text that does not parse leaves no root, so
// every walk after it finds nothing: the parser keeps the elements it built
// before the fault, and a reply cut short would otherwise read as a shorter
// whole. False when the text did not parse.
bool soap_decode(CXml& xml, const char* reply);

// From the root: "soap:Body", "<op>Response", "<op>Result". Returns how many
// of the three steps succeeded; the cursor stays on the deepest element
// reached (the root when none did, nowhere when there is no root).
int soap_walk_by_name(CXml& at, const char* op);
// From the root: three times the first child node, whatever it is. True when
// all three steps succeeded.
bool soap_walk_by_position(CXml& at);

// Fields under the cursor, which stays where it is.
bool soap_has(const CXml& at, const char* name);
// A new text (mem_free) or null when the child is missing or has no text.
char* soap_text(const CXml& at, const char* name);
// absent when the child is missing, empty when it has no text.
int soap_int(const CXml& at, const char* name, int absent, int empty);

// The decimal integer a text begins with (blanks, an optional sign, digits),
// 0 for a null text or one that does not begin with a number.
int soap_leading_int(const char* text);

// Copies text into a fixed field of size bytes, cut to size - 1 bytes and
// NUL-terminated. A null or empty text leaves the field as it is.
void soap_copy_fixed(char* field, std::size_t size, const char* text);
// The text of child name into a fixed field, as soap_copy_fixed.
void soap_fixed_text(const CXml& at, const char* name, char* field, std::size_t size);
template <std::size_t N>
void soap_fixed_text(const CXml& at, const char* name, char (&field)[N]) {
    soap_fixed_text(at, name, field, N);
}

// Visits the children of at called name (any child node when name is null),
// first to last, handing each to visit as a cursor of its own; at most limit
// of them. Returns how many were visited. A walk ends at the first node that
// has no following sibling of that name, so no child is ever read twice.
template <class Visit>
int soap_each_child(const CXml& at, const char* name, int limit, Visit visit) {
    CXml entry(at);
    int visited = 0;
    if (limit <= 0 || !entry.first_child(name)) return 0;
    do {
        visit(static_cast<const CXml&>(entry));
        ++visited;
    } while (visited < limit && entry.next_sibling(name));
    return visited;
}

// The Code reply read by position (three first children from the root):
// the Code child's number, 0 when it has no text, or the result element's
// own number when it has no Code child. False when a level is missing.
// description is set when a Description element follows the element read,
// to its text (empty when it has none).
struct soap_code_t {
    int code = 0;
    bool has_description = false;
    std::string description;
};
bool soap_code_by_position(CXml& xml, const char* reply, soap_code_t& out);

// Decodes reply into xml and walks by name to "<op>Result": its text, a new
// one (mem_free), or null when the walk falls short or it has no text.
char* soap_result_text(CXml& xml, const char* reply, const char* op);

// The boolean-result reply: true when the text reached by the position walk
// is present, non-empty and not exactly "false".
bool soap_boolean_result(CXml& xml, const char* reply);

// The description cut from a fault's reason text (null: none found).
inline constexpr const char* k_invalid_error_description = "Invalid Error Description";
std::string soap_fault_description(const char* reason);
// The reason text of a fault reply, or null (mem_free).
char* soap_fault_reason(CXml& xml, const char* reply);
