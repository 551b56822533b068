/*
 * Reads parsed reply documents. reply_document_t owns the tree, and for_each hands each element
 * with the wanted qualified name to a callback; the elements are found by a depth-first walk that
 * does not enter matches. qualified_name, node_text and record_of turn such elements into strings.
 * integer_value turns a text into a number without throwing or overflowing.
 */
#include "app/records/patrol/patrol_reply.h"

#include <cctype>
#include <limits>

namespace qv::patrol {

namespace {
// Siblings are visited in order, and each unmatched element is searched below before moving on.
// Elements nested inside a match are therefore never reported.
void walk(xmlNode* node, const std::string& name, const std::function<void(xmlNode*)>& fn) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (qualified_name(node) == name) {
            fn(node);
            continue;
        }
        walk(node->children, name, fn);
    }
}
}  // namespace

// Whitespace-only nodes are dropped, so record positions count elements.
reply_document_t::reply_document_t(const std::string& xml) : doc_(parse_reply_xml(xml)) {}

void reply_document_t::for_each(const std::string& name,
                                const std::function<void(xmlNode*)>& fn) const {
    if (doc_) walk(xmlDocGetRootElement(doc_.get()), name, fn);
}

std::string qualified_name(const xmlNode* node) {
    const std::string local = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix)
        return reinterpret_cast<const char*>(node->ns->prefix) + (":" + local);
    return local;
}

std::string node_text(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    // xmlNodeGetContent allocates the returned text, so it is copied into a std::string and then
    // released with xmlFree.
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

record_t record_of(const xmlNode* node) {
    record_t r;
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.push_back(node_text(c));
    return r;
}

long long integer_value(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    constexpr long long top = std::numeric_limits<long long>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // The check comes before multiplying, because value*10+digit fits only while value <= (max
        // - digit)/10. E.g. at value 922337203685477580 a further digit 8 would pass the maximum,
        // so the bound of the sign is returned.
        if (value > (top - digit) / 10)
            return negative ? std::numeric_limits<long long>::min() : top;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace qv::patrol
