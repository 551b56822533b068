#pragma once
// The simulated platform's reply texts: SOAP result envelopes written from
// the account state (a Boost property tree), optionally indented.

// The JSON reader includes the old Bind header, which otherwise announces its
// deprecation in every build.
#ifndef BOOST_BIND_GLOBAL_PLACEHOLDERS
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#endif
#include <boost/property_tree/ptree.hpp>
#include <optional>
#include <string>

#include "platform_http.h"

namespace platform {

using boost::property_tree::ptree;

struct answer_t {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::string headers;  // extra header lines, each ending in CR LF
};

inline answer_t fault_answer(const std::string& reason) {
    answer_t a;
    a.status = 500;
    a.reason = "Internal Server Error";
    a.body = fault_body(reason);
    return a;
}

class reply_writer_t {
public:
    reply_writer_t(bool pretty, std::string ns) : pretty_(pretty), ns_(std::move(ns)) {}

    std::string indent(int depth) const {
        return pretty_ ? "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') : "";
    }
    std::string open(const std::string& name, int depth) const {
        return indent(depth) + "<" + name + ">";
    }
    std::string close(const std::string& name, int depth) const {
        return indent(depth) + "</" + name + ">";
    }
    std::string element(const std::string& name, const std::string& text, int depth) const {
        return text.empty()
                   ? indent(depth) + "<" + name + " />"
                   : indent(depth) + "<" + name + ">" + xml_escape(text) + "</" + name + ">";
    }

    // Object members as elements, in fixture order; arrays as repeated
    // "int" (Devices) or "string" children.
    std::string elements(const ptree& t, int depth) const {
        std::string out;
        for (const auto& m : t) {
            if (m.second.empty()) {
                out += element(m.first, m.second.data(), depth);
                continue;
            }
            const std::string item = m.first == "Devices" ? "int" : "string";
            const bool array = m.second.front().first.empty();
            out += open(m.first, depth);
            if (array) {
                for (const auto& v : m.second)
                    out += indent(depth + 1) + "<" + item + ">" + xml_escape(v.second.data()) +
                           "</" + item + ">";
            } else {
                out += elements(m.second, depth + 1);
            }
            out += close(m.first, depth);
        }
        return out;
    }

    // "<op>Response" holding "<op>Result" with inner (text or elements).
    answer_t result(const std::string& op, const std::string& inner) const {
        answer_t a;
        std::string x = open(op + "Response xmlns=\"" + ns_ + "\"", 1);
        // Only element content is indented: a text result stays as it is.
        const bool nested = !inner.empty() && inner.find('<') != std::string::npos;
        x += inner.empty() ? indent(2) + "<" + op + "Result />"
                           : open(op + "Result", 2) + inner +
                                 (nested ? close(op + "Result", 2) : "</" + op + "Result>");
        x += close(op + "Response", 1);
        a.body = soap_envelope(x);
        return a;
    }
    answer_t text_result(const std::string& op, const std::string& text) const {
        return result(op, xml_escape(text));
    }
    // The Code/Description reply.
    answer_t code_result(const std::string& op, int code,
                         const std::optional<std::string>& description) const {
        std::string r = element("Code", std::to_string(code), 3);
        if (description) r += element("Description", *description, 3);
        return result(op, r);
    }
    // One entry element per item.
    answer_t list(const std::string& op, const ptree* items, const std::string& entry) const {
        std::string r;
        if (items)
            for (const auto& i : *items)
                r += open(entry, 3) + elements(i.second, 4) + close(entry, 3);
        return result(op, r);
    }

private:
    bool pretty_;
    std::string ns_;
};

}  // namespace platform
