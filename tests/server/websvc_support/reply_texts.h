#pragma once
// Reply texts as the transport hands them to reply handlers: starting with
// the CR LF of the header's blank line, then a SOAP envelope.

#include <string>

namespace websvc_test {

inline std::string envelope(const std::string& inner, bool pretty = false) {
    const std::string nl = pretty ? "\r\n  " : "";
    return "\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?>" + nl +
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">" + nl +
           "<soap:Body>" + nl + inner + nl + "</soap:Body>" + nl + "</soap:Envelope>";
}

// "<op>Response" holding "<op>Result" with content (text or elements).
inline std::string result(const std::string& op, const std::string& content, bool pretty = false) {
    const std::string nl = pretty ? "\n    " : "";
    return "<" + op + "Response xmlns=\"x\">" + nl + "<" + op + "Result>" + content + "</" + op +
           "Result>" + nl + "</" + op + "Response>";
}

// A whole reply of op with result content.
inline std::string reply(const std::string& op, const std::string& content, bool pretty = false) {
    return envelope(result(op, content, pretty), pretty);
}

// The response element without a result element.
inline std::string no_result(const std::string& op) {
    return envelope("<" + op + "Response xmlns=\"x\" />");
}

// <name>text</name>, or <name /> for an empty text.
inline std::string el(const std::string& name, const std::string& text) {
    return text.empty() ? "<" + name + " />" : "<" + name + ">" + text + "</" + name + ">";
}

}  // namespace websvc_test
