/*
 * Builds SOAP 1.2 requests and reads replies through a CXml cursor. BuildRequest writes the
 * envelope with BuildEnvelope, which leaves the cursor on the operation element, and then adds
 * each field below it. Every reply reader first runs soap_decode, which clears a document that
 * fails to parse. It then copies the document into a cursor and walks to the result either by name
 * or by position before reading text. soap_fault_description works on the reason text alone and
 * needs no document.
 */
#include "server/soap_envelope.h"

#include <cstring>
#include <string_view>

#include "bas/cstring.h"
#include "server/mem_text.h"
#include "server/websvc_settings.h"

namespace {

constexpr const char* k_soap12_envelope = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* k_schema_instance = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* k_schema = "http://www.w3.org/2001/XMLSchema";
constexpr const char* k_soap11_encoding = "http://schemas.xmlsoap.org/soap/encoding/";

// Marks of the server's exception text around the message a fault carries:
// "...Exception: <message> at <server namespace>.<where>...".
constexpr std::string_view k_exception_mark = "Exception:";
constexpr std::string_view k_server_word = "Ostrevalmine";
// The message starts right after the mark and ends before " at ".
constexpr std::size_t k_message_gap = 4;

}  // namespace

const std::string& soap_namespace_of(MSG_TYPE_ type) {
    if (type == MSG_TYPE_CLIENT || type == MSG_TYPE_MANAGE) return websvc_service_namespace();
    return websvc_provider_namespace();
}

void BuildEnvelope(const char* op, CXml& doc, MSG_TYPE_ type) {
    doc.new_root("soap:Envelope", "1.0", "utf-8", "");
    doc.set_attribute("xmlns:soap", k_soap12_envelope);
    doc.set_attribute("xmlns:xsi", k_schema_instance);
    doc.set_attribute("xmlns:xsd", k_schema);
    doc.set_attribute("xmlns:soapenc", k_soap11_encoding);
    doc.new_child("soap:Body", nullptr);
    doc.new_child(op, nullptr);
    // new_child moved the cursor down to the operation element, so this namespace is that
    // element's default namespace, not the envelope's.
    doc.set_attribute("xmlns", soap_namespace_of(type).c_str());
}

void soap_arg(CXml& doc, const char* name, const char* text) {
    // get_parent brings the cursor back to the operation element, so the next argument becomes a
    // sibling rather than a child of this one.
    doc.new_child(name, text).get_parent();
}

void soap_arg_int(CXml& doc, const char* name, int value) {
    doc.new_child(name, nullptr).set_int(value).get_parent();
}

void BuildRequest(const char* op, CXml& doc, MSG_TYPE_ type, soap_fields_t fields) {
    BuildEnvelope(op, doc, type);
    for (const soap_field_t& f : fields) {
        if (f.is_int)
            soap_arg_int(doc, f.name, f.value);
        else
            soap_arg(doc, f.name, f.text);
    }
}

int soap_walk_by_name(CXml& at, const char* op) {
    // Each step returns as soon as it fails, so the count tells how far a reply got: 1 means a
    // body without "<op>Response", and 2 means a response without "<op>Result".
    at.get_root();
    if (!at.first_child("soap:Body")) return 0;
    const std::string name(op);
    if (!at.first_child((name + "Response").c_str())) return 1;
    if (!at.first_child((name + "Result").c_str())) return 2;
    return 3;
}

bool soap_walk_by_position(CXml& at) {
    at.get_root();
    // valid() covers the document soap_decode leaves without a root; each && stops at the first
    // missing level.
    return at.valid() && at.first_child(nullptr) && at.first_child(nullptr) &&
           at.first_child(nullptr);
}

bool soap_has(const CXml& at, const char* name) {
    CXml child(at);
    return child.first_child(name);
}

char* soap_text(const CXml& at, const char* name) {
    CXml child(at);
    return child.first_child(name) ? child.get_string() : nullptr;
}

int soap_int(const CXml& at, const char* name, int absent, int empty) {
    CXml child(at);
    return child.first_child(name) ? child.get_int(empty) : absent;
}

int soap_leading_int(const char* text) {
    if (!text) return 0;
    // Only the first bytes can make a number that fits.
    constexpr std::size_t k_number_bytes = 100;
    return cstring_toint(text, static_cast<int32_t>(strnlen(text, k_number_bytes)));
}

void soap_copy_fixed(char* field, std::size_t size, const char* text) {
    if (!field || size == 0 || !text || !*text) return;
    // With size 8 and text "abcdefghij", n is 7, so seven bytes are copied and field[7] ends the
    // text.
    const std::size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

void soap_fixed_text(const CXml& at, const char* name, char* field, std::size_t size) {
    const mem_text_t text(soap_text(at, name));
    soap_copy_fixed(field, size, text.get());
}

bool soap_decode(CXml& xml, const char* reply) {
    // A null reply also takes the clearing path, so nothing from an earlier decode into xml
    // survives.
    if (reply && xml.decode(reply) == 0) return true;
    // A text that is no XML at all leaves the document without a root.
    xml.decode("");
    return false;
}

bool soap_code_by_position(CXml& xml, const char* reply, soap_code_t& out) {
    out = soap_code_t{};
    soap_decode(xml, reply);
    CXml at(xml);
    if (!soap_walk_by_position(at)) return false;
    // Without a Code child the result element's own text is the code.
    at.first_child("Code");
    out.code = at.get_int(0);
    // The Description search starts from whichever element was read, the Code child or the result
    // element itself.
    if (at.next_sibling("Description")) {
        out.has_description = true;
        const mem_text_t text(at.get_string());
        if (text) out.description = text.get();
    }
    return true;
}

char* soap_result_text(CXml& xml, const char* reply, const char* op) {
    soap_decode(xml, reply);
    CXml at(xml);
    // Only a walk that completes all three steps yields text; a shorter walk returns null without
    // reading the cursor.
    return soap_walk_by_name(at, op) == 3 ? at.get_string() : nullptr;
}

bool soap_boolean_result(CXml& xml, const char* reply) {
    soap_decode(xml, reply);
    CXml at(xml);
    if (!soap_walk_by_position(at)) return false;
    const mem_text_t text(at.get_string());
    // Any other non-empty text counts as true, so "0" and "False" both give true.
    return text && *text && std::string_view(text.get()) != "false";
}

std::string soap_fault_description(const char* reason) {
    if (!reason || !*reason) return k_invalid_error_description;
    const std::string_view text(reason);
    // rfind takes the last mark, and the word is searched for only after it. If either is missing
    // the result is an empty string, unlike the fixed text returned for a null or empty reason.
    const std::size_t p = text.rfind(k_exception_mark);
    if (p == std::string_view::npos) return {};
    const std::size_t q = text.find(k_server_word, p);
    if (q == std::string_view::npos) return {};
    const std::size_t start = p + k_exception_mark.size();
    // Example: with the mark at 2, start is 12, and k_server_word at 22 gives text[12, 18), six
    // bytes. A word found before start + 5 would leave no message, so the fixed description is
    // returned instead.
    if (q < start + k_message_gap + 1) return k_invalid_error_description;
    return std::string(text.substr(start, q - k_message_gap - start));
}

char* soap_fault_reason(CXml& xml, const char* reply) {
    soap_decode(xml, reply);
    CXml at(xml);
    at.get_root();
    // Unlike the position walk, the last two steps must be "soap:Reason" and then "soap:Text",
    // under the first two children.
    if (!at.valid() || !at.first_child(nullptr) || !at.first_child(nullptr) ||
        !at.first_child("soap:Reason") || !at.first_child("soap:Text"))
        return nullptr;
    return at.get_string();
}
