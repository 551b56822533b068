#pragma once
// Reading a patrol or counting reply: the XML document after the reply's
// leading CR LF (parsed as every platform reply is), walked depth first for
// every element of one qualified name.

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/common/platform_request.h"

namespace qv::patrol {

// A record of a reply: the texts of an element's element children, in
// document order.
using record_t = std::vector<std::string>;

class reply_document_t {
public:
    // Parses xml; ok() is false when it is not a well-formed document.
    explicit reply_document_t(const std::string& xml);
    bool ok() const { return doc_ != nullptr; }

    // Calls fn for every element named name (prefix included, as written),
    // in document order; a matching element is not walked into.
    void for_each(const std::string& name, const std::function<void(xmlNode*)>& fn) const;

private:
    XmlDoc doc_;
};

// The qualified name of an element: "prefix:name" or "name".
std::string qualified_name(const xmlNode* node);
// All text below node, concatenated.
std::string node_text(const xmlNode* node);
// The texts of node's element children.
record_t record_of(const xmlNode* node);
// The leading decimal integer of text after whitespace, with an optional
// sign; 0 when there is none (and the nearest bound when it overflows).
long long integer_value(const std::string& text);

}  // namespace qv::patrol
