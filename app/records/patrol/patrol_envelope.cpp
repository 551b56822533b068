/*
 * Builds the SOAP 1.1 envelope for a patrol operation. The operation element sits in the service
 * namespace and holds one child per argument, in the order of args, with each value escaped for
 * XML.
 */
#include "app/records/patrol/patrol_envelope.h"

namespace qv::patrol {

// Replaces the five XML special characters with entities, so a<b&c becomes a&lt;b&amp;c. All other
// bytes, UTF-8 included, pass through unchanged.
std::string xml_escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string build_envelope(const std::string& operation, const std::string& ns,
                           const envelope_args_t& args) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    x += "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n";
    x += "<soap:Body>\n";
    // Only argument values are escaped; the operation, the namespace and the argument names go in
    // as given.
    x += "<" + operation + " xmlns=\"" + ns + "\">\n";
    for (const auto& [name, value] : args)
        x += "<" + name + ">" + xml_escape(value) + "</" + name + ">\n";
    x += "</" + operation + ">\n";
    x += "</soap:Body>\n";
    x += "</soap:Envelope>\n";
    return x;
}

}  // namespace qv::patrol
