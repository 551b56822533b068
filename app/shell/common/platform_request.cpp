/*
 * Sends an operation through the SDK's common command and returns the reply body with its leading
 * CR LF removed. It also parses reply text with libxml under fixed options, returning an owning
 * pointer.
 */
#include "app/shell/common/platform_request.h"

#include <libxml/parser.h>

#include <climits>

namespace {
// The reply text begins with the CR LF that ended its header lines.
constexpr std::size_t k_reply_lead = 2;
constexpr int k_parse_options = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET |
                                XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
}  // namespace

std::optional<std::string> platform_request(sdk_server_handle server, const char* operation,
                                            const std::string& envelope) {
    char* reply = nullptr;
    int length = 0;
    sdk_server_common_command(server, operation, envelope.c_str(), &reply, &length);
    if (!reply) return std::nullopt;
    std::string xml;
    // A reply of 10 bytes yields the 8 bytes after the first 2. A reply of 2 bytes or fewer yields
    // an empty string.
    if (length > static_cast<int>(k_reply_lead))
        xml.assign(reply + k_reply_lead, static_cast<std::size_t>(length) - k_reply_lead);
    // The SDK's buffer is released only after its bytes have been copied.
    sdk_free(reply);
    return xml;
}

XmlDoc parse_reply_xml(const char* text, std::size_t length) {
    // xmlReadMemory takes an int length, so text longer than INT_MAX, empty, or null gives a null
    // document.
    if (!text || length == 0 || length > static_cast<std::size_t>(INT_MAX)) return nullptr;
    return XmlDoc(xmlReadMemory(text, static_cast<int>(length), nullptr, nullptr, k_parse_options));
}
