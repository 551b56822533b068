// The forward reader must meet exactly the nodes that the XML document
// builds from the same text, and accept and refuse exactly the same texts:
// the large platform lists are read with it while every other reply goes
// through the document. Each input is read both ways and the two node
// sequences compared; any difference aborts.

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bas/xml.h"
#include "bas/xml_reader.h"

namespace {

// One node as both sides describe it: kind, then name or value.
using events_t = std::vector<std::string>;

void document_events(const TiXmlNode* node, events_t& out) {
    for (const TiXmlNode* n = node->FirstChild(); n; n = n->NextSibling()) {
        switch (n->Type()) {
            case TiXmlNode::TINYXML_ELEMENT:
                out.push_back(std::string("<") + n->Value());
                document_events(n, out);
                out.push_back(">");
                break;
            case TiXmlNode::TINYXML_TEXT:
                out.push_back(std::string("t") + n->Value());
                break;
            default:
                out.push_back(std::string("o") + n->Value());
                break;
        }
    }
}

// False when the document refuses the text.
bool read_document(const std::string& text, events_t& out) {
    // The document object's own guard, then a parse of a copy with room for
    // a sequence cut by the end.
    if (xml_nesting_bound(text) > k_xml_max_nesting) return false;
    std::string padded = text;
    padded.append(4, '\0');
    TiXmlDocument doc;
    doc.SetTabSize(0);
    doc.Parse(padded.c_str());
    if (doc.Error()) return false;
    document_events(&doc, out);
    return true;
}

bool read_forward(const std::string& text, events_t& out) {
    xml_reader reader(text);
    for (;;) {
        switch (reader.next()) {
            case xml_reader::token::open:
                out.push_back("<" + std::string(reader.name()));
                break;
            case xml_reader::token::close:
                out.push_back(">");
                break;
            case xml_reader::token::text:
                out.push_back("t" + std::string(reader.value()));
                break;
            case xml_reader::token::other:
                out.push_back("o" + std::string(reader.value()));
                break;
            case xml_reader::token::end:
                return true;
            case xml_reader::token::error:
                return false;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Replies are C strings: the text ends at its first NUL.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text(raw.c_str());
    events_t by_document, by_reader;
    const bool accepted = read_document(text, by_document);
    const bool read = read_forward(text, by_reader);
    if (accepted != read) std::abort();
    if (accepted && by_document != by_reader) std::abort();
    return 0;
}
