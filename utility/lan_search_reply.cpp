#include "utility/lan_search_reply.h"

#include <cstring>
#include <memory>

#include "bas/cstring.h"
#include "bas/cxml.h"
#include "bas/mem.h"
#include "bas/mem_text.h"
#include "utility/lan_search_wire.h"

namespace {

// What an element present without text stores in most text fields.
constexpr const char* k_empty_text = "0";
// What a reply without an Update element reports.
constexpr int32_t k_default_update = 10;

// Copies text into a field of width bytes, cut to width - 1, NUL-terminated.
template <std::size_t N>
void copy_cut(char (&field)[N], const char* text, std::size_t length) {
    const std::size_t n = length < N - 1 ? length : N - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

template <std::size_t N>
void copy_cut(char (&field)[N], const char* text) {
    copy_cut(field, text, std::strlen(text));
}

// The first direct child element of that name. The name lookup also matches
// text and comment nodes whose value happens to be the name; those are
// stepped over.
bool find_child(const CXml& root, const char* name, CXml& out) {
    CXml at = root;
    if (!at.first_child(name)) return false;
    while (at.child_count() < 0)
        if (!at.next_sibling(name)) return false;
    out = at;
    return true;
}

enum class empty_text { zero, empty };

template <std::size_t N>
void read_text(const CXml& root, const char* name, char (&field)[N], empty_text when_empty) {
    CXml element;
    if (!find_child(root, name, element)) return;
    const mem_text_t text(element.get_string());
    if (text && *text) {
        copy_cut(field, text.get());
    } else if (when_empty == empty_text::zero) {
        copy_cut(field, k_empty_text);
    }
}

// An integer element that is absent or without text gives its default.
int32_t read_int(const CXml& root, const char* name, int32_t fallback) {
    CXml element;
    if (!find_child(root, name, element)) return fallback;
    return element.get_int(fallback);
}

void read_url(const CXml& root, _DEVICE_SEARCH_RES_INL* rec) {
    CXml element;
    if (!find_child(root, "Url", element)) return;
    const mem_text_t text(element.get_string());
    if (!text || !*text) return;  // nothing to cut: port and address stay zero
    uint16_t port = rec->port;
    lan_parse_url(text.get(), std::strlen(text.get()), &port, rec->ip);
    rec->port = port;
}

bool is_trailing_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

void lan_parse_url(const char* text, std::size_t length, uint16_t* port, char (&ip)[32]) {
    const void* last_colon = nullptr;
    const void* last_slash = nullptr;
    for (std::size_t i = length; i > 0 && (!last_colon || !last_slash); --i) {
        if (!last_colon && text[i - 1] == ':') last_colon = text + i - 1;
        if (!last_slash && text[i - 1] == '/') last_slash = text + i - 1;
    }
    const char* first_slash = static_cast<const char*>(std::memchr(text, '/', length));
    const char* colon = static_cast<const char*>(last_colon);
    if (colon && last_slash) {
        const char* digits = colon + 1;
        const auto left = static_cast<int32_t>(text + length - digits);
        *port = static_cast<uint16_t>(cstring_toint(digits, left) & 0xFFFF);
    }
    if (!first_slash) return;
    // Two bytes past the first slash may lie past the end ("http:/"): the
    // address is then empty instead of read from beyond the text.
    const std::size_t from = static_cast<std::size_t>(first_slash - text) + 2;
    const char* begin = text + (from < length ? from : length);
    const char* end = colon && colon >= begin ? colon : text + length;
    copy_cut(ip, begin, static_cast<std::size_t>(end - begin));
}

int lan_parse_reply(const char* text, _DEVICE_SEARCH_RES_INL* rec) {
    CXml xml;
    (void)xml.decode(text);  // what the parser built before an error is read all the same
    xml.get_root();
    if (!xml.valid()) return 0;
    read_text(xml, "DevName", rec->dev_name, empty_text::zero);
    read_text(xml, "DevType", rec->dev_type, empty_text::zero);
    read_text(xml, "SN", rec->sn, empty_text::zero);
    read_text(xml, "KEY", rec->key, empty_text::zero);
    rec->ip_status = read_int(xml, "IPStatus", 0);
    read_url(xml, rec);
    read_text(xml, "MUrl", rec->murl, empty_text::zero);
    rec->video_channel = read_int(xml, "VideoChannel", 0);
    read_text(xml, "Upnp", rec->upnp, empty_text::zero);
    read_text(xml, "Mac", rec->mac, empty_text::zero);
    read_text(xml, "WifiMac", rec->wifi_mac, empty_text::zero);
    read_text(xml, "Ver", rec->ver, empty_text::zero);
    rec->update = read_int(xml, "Update", k_default_update);
    // "0" would read as a lot number or a channel called "0"; an element
    // without text leaves these empty.
    read_text(xml, "Lot", rec->lot, empty_text::empty);
    read_text(xml, "ChannelName", rec->channel_name, empty_text::empty);
    return 0;
}

int lan_read_datagram(const void* data, std::size_t bytes, const char* sender,
                      _DEVICE_SEARCH_RES_INL* rec) {
    char text[k_lan_reply_text_size] = {};
    const std::size_t n = bytes < sizeof text - 1 ? bytes : sizeof text - 1;
    if (n) std::memcpy(text, data, n);
    // Only trailing whitespace goes: a space inside a text ("Front Door") is
    // data.
    std::size_t length = strnlen(text, n);
    while (length > 0 && is_trailing_space(text[length - 1])) text[--length] = '\0';
    const int result = lan_parse_reply(text, rec);
    if (result == 0 && sender) copy_cut(rec->sender_ip, sender);
    return result;
}
