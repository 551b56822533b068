#pragma once
// The platform's generic request as the screens use it: an envelope sent
// under an operation name, and the XML text of the reply, read without
// network access or entity substitution (a reply must not pull in outside
// files or grow without bound).

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>

#include "sdk/sdk.h"

// The reply's XML text: what follows the CR LF that ends the reply's header
// ("" when the reply is no longer than that); nothing when no reply came.
std::optional<std::string> platform_request(sdk_server_handle server, const char* operation,
                                            const std::string& envelope);

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// CDATA read as text and whitespace-only nodes dropped; null when the text is
// not a well-formed document.
XmlDoc parse_reply_xml(const char* text, std::size_t length);
inline XmlDoc parse_reply_xml(const std::string& text) {
    return parse_reply_xml(text.data(), text.size());
}
