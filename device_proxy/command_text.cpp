/*
 * Builds request bodies and reads reply bodies for the device commands on top of CXml and buffer.
 */
#include "device_proxy/command_text.h"

#include <cinttypes>
#include <cstdio>

namespace device_text {

void new_message(CXml& xml) {
    xml.new_root("Message", "1.0", "utf-8", "");
}

void add_child(CXml& xml, const char* name, const char* text) {
    // Returning the cursor to the parent makes successive add_child calls create siblings.
    xml.new_child(name, text ? text : "").get_parent();
}

void add_child(CXml& xml, const char* name, int64_t value) {
    // 24 bytes hold any int64 in decimal: at most 20 characters with the sign, plus the NUL.
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRId64, value);
    add_child(xml, name, text);
}

retained<buffer*> encode_body(const CXml& xml, uint32_t* length) {
    char* text = xml.encode();
    *length = 0;
    if (!text) return retained<buffer*>();
    const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
    buffer* b = buffer::create_pointer_wrapper(text, static_cast<int>(n));
    // held takes its own reference and the creation reference is then dropped, so held is the
    // buffer's only one.
    retained<buffer*> held(b);
    b->release();
    *length = n;
    return held;
}

std::string body_text(buffer* body) {
    std::string text;
    if (!body) return text;
    text.reserve(static_cast<std::size_t>(body->total_length()));
    // Each piece is peeked and appended in turn; a null or empty piece ends the loop.
    for (buffer_iterator it(body, 0);;) {
        void* data = nullptr;
        int length = 0;
        it.peek_data(&data, &length);
        if (!data || length <= 0) break;
        text.append(static_cast<const char*>(data), static_cast<std::size_t>(length));
        it.advance(length);
    }
    return text;
}

bool at_root_child(CXml& xml, const char* name) {
    xml.get_root();
    return xml.first_child(name);
}

}  // namespace device_text
