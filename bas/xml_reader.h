#pragma once
// A forward-only reader of an XML text that meets the nodes one at a time,
// without building a document. It reads exactly as the XML document object
// (xml.h, TinyXML) parses: the same texts are accepted and refused, and each
// node it reports is one the document would hold, with the same name or
// value. Whitespace in texts is condensed (leading and trailing runs dropped,
// inner runs made one space), texts of whitespace alone are no nodes, the
// five named entities and numeric references are decoded, an unknown "&" is
// dropped, CDATA is kept as it stands, and the encoding switches to UTF-8
// after a leading byte-order mark or a declaration that names it. So a
// large reply can be read in one pass at the cost of its bytes, where the
// document pays an allocation per node and a walk per lookup.
//
// A text is fully read only when next() has answered end: an error may sit
// after any node, and the document would then hold nothing at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class xml_reader {
public:
    enum class token {
        open,   // an element begins: name()
        close,  // the innermost open element ends
        text,   // a text or CDATA node: value()
        other,  // a comment, declaration or other markup node: value()
        end,    // the whole text was read and the document would accept it
        error,  // the document would refuse the text
    };

    explicit xml_reader(std::string_view text);

    // The next node; end and error repeat once reached.
    token next();
    // The name of the element that the last open token began.
    std::string_view name() const { return name_; }
    // The value of the last text or other node, as far as a C string reads
    // it (a decoded NUL ends it), which is what the document's lookups and
    // getters see.
    std::string_view value() const;

private:
    enum class encoding { unknown, utf8, legacy };

    // The byte at i, NUL past the end, as the document sees a C string.
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    bool ended(std::size_t i) const { return i >= text_.size(); }
    bool starts(std::size_t i, std::string_view tag) const;
    bool starts_nocase(std::size_t i, std::string_view tag) const;
    // Copies the text from `from` up to `closer` (to the end when it never
    // comes) into value_; answers where the closer starts, or npos.
    std::size_t take_until(std::size_t from, std::string_view closer);
    std::size_t skip_white(std::size_t i) const;
    // One character at i appended to out (nothing for an unknown "&");
    // false when it is a numeric reference that cannot be read.
    bool read_char(std::size_t& i, std::string& out) const;
    bool read_entity(std::size_t& i, std::string& out) const;
    bool read_name(std::size_t& i, std::string_view& out) const;
    // Reads up to the closing quote (the byte at i is the opening one) or,
    // without a quote, to whitespace, "/" or ">"; false when the document
    // would refuse the value.
    bool read_attribute(std::size_t& i, std::string_view& attribute, std::string* value) const;

    token i_document_node();
    token i_content_node();
    // The node that begins with "<" at pos_; at the document's level a
    // failed declaration or CDATA ends the document instead of failing it.
    token i_markup(bool top);
    token i_element();
    token i_text();
    bool i_declaration(std::string& encoding_value);
    token i_finish(token t);

    std::string_view text_;
    std::size_t pos_ = 0;
    encoding encoding_ = encoding::unknown;
    bool started_ = false;
    bool nodes_ = false;        // the document level holds a node
    bool stop_after_ = false;   // the document's level ends after this node
    bool close_next_ = false;   // an empty-element tag was just reported
    token final_ = token::end;  // valid once finished_
    bool finished_ = false;
    std::vector<std::string_view> open_;
    std::vector<std::string_view> attributes_;  // of the tag being read
    std::string_view name_;
    std::string value_;
    mutable std::string scratch_;  // attribute values nobody reads
};
