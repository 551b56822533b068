#include "bas/xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "bas/cstring.h"
#include "bas/mem.h"
#include "bas/mem_text.h"

namespace {

// View of a NUL-terminated text for the number readers.
class cstring {
public:
    explicit cstring(const char* text) : text_(text), length_(clamp(cstring_length(text))) {}

    int toint() const { return cstring_toint(text_, length_); }
    double toreal() const { return cstring_toreal(text_, length_); }
    const char* data() const { return text_; }
    int32_t length() const { return length_; }

private:
    static int32_t clamp(int64_t n) {
        return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(n);
    }
    const char* text_;
    int32_t length_;
};

// Number-to-text areas: every int, 64-bit int and double the setters write
// fits them, so formatting allocates only for texts that do not.
constexpr int32_t k_int_area = 15;
constexpr int32_t k_int64_area = 25;
constexpr int32_t k_double_area = 30;
constexpr int32_t k_double_decimals = 10;
constexpr uint32_t k_all_attribute_area = 1024;

TiXmlNode* as_node(void* node) {
    return static_cast<TiXmlNode*>(node);
}

TiXmlElement* as_element(void* node) {
    TiXmlNode* n = as_node(node);
    return n && n->Type() == TiXmlNode::TINYXML_ELEMENT ? n->ToElement() : nullptr;
}

bool is_text(const TiXmlNode* n) {
    return n && n->Type() == TiXmlNode::TINYXML_TEXT;
}

char* copy_text(const char* text, size_t length) {
    char* copy = static_cast<char*>(mem_zalloc(static_cast<uint32_t>(length + 1)));
    std::memcpy(copy, text, length);
    return copy;
}

// Formats into a local area of N bytes through write(out, size), which
// returns the bytes written, or minus the needed size when the area is too
// small, or 0 when it writes nothing; then hands the text to use.
template <int32_t N, class Write, class Use>
void with_number_text(Write write, Use use) {
    char local[N];
    const int32_t n = write(local, N);
    if (n > 0) {
        use(local);
    } else if (n < 0) {
        mem_text_t area(static_cast<char*>(mem_zalloc(static_cast<uint32_t>(-n))));
        if (write(area.get(), -n) > 0) use(area.get());
    }
}

// The number helper writes a non-negative value whose integer part fits an
// int; the sign is written here, and other values go through printf so that
// no value is lost.
template <class Use>
void with_double_text(double value, Use use) {
    const double magnitude = std::fabs(value);
    if (std::isfinite(value) && magnitude < 2147483648.0) {
        const bool negative = value < 0;
        with_number_text<k_double_area>(
            [&](char* out, int32_t size) -> int32_t {
                if (!negative) return cstring_from_double(out, size, k_double_decimals, value);
                const int32_t n =
                    cstring_from_double(out + 1, size - 1, k_double_decimals, magnitude);
                if (n <= 0) return n < 0 ? n - 1 : 0;
                out[0] = '-';
                return n + 1;
            },
            use);
        return;
    }
    char local[k_double_area];
    const int n = std::snprintf(local, sizeof local, "%.*f", int{k_double_decimals}, value);
    if (n < 0) return;
    if (n < static_cast<int>(sizeof local)) {
        use(local);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", int{k_double_decimals}, value);
    use(big.c_str());
}

bool names_match(const TiXmlNode* n, const char* name, int32_t name_length) {
    const cstring value(n->Value());
    return cstring_compare_nocase(value.data(), value.length(), name, name_length) == 0;
}

// Past the first mark at or after p, or end when there is none. Every search
// of the pre-scan starts where the last one stopped and is bounded by the
// text's end, so the scan reads each byte a bounded number of times.
const char* skip_past(const char* p, const char* end, std::string_view mark) {
    const std::string_view rest(p, static_cast<size_t>(end - p));
    const size_t at = rest.find(mark);
    return at == std::string_view::npos ? end : p + at + mark.size();
}

bool starts_with(const char* p, const char* end, std::string_view prefix) {
    return static_cast<size_t>(end - p) >= prefix.size() &&
           std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// TinyXML steps over the whole width that a UTF-8 lead byte announces, even
// past the terminating NUL of a truncated sequence, and reads on. A text
// whose last bytes hold no lead byte cannot lead it there.
constexpr size_t k_widest_sequence = 4;

bool may_step_past_end(std::string_view text) {
    const size_t tail = std::min(text.size(), k_widest_sequence - 1);
    for (size_t i = text.size() - tail; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0xC0) return true;
    return false;
}

}  // namespace

// Follows TinyXML's reading closely enough never to count less than it
// nests: markup that cannot hold elements (comments, CDATA, declarations,
// quoted attribute values) is skipped whole, and anything else that might
// open an element counts as one.
int xml_nesting_bound(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!p) break;
        const char next = p + 1 < end ? p[1] : '\0';
        if (starts_with(p, end, "<!--")) {
            p = skip_past(p + 4, end, "-->");
        } else if (starts_with(p, end, "<![CDATA[")) {
            p = skip_past(p + 9, end, "]]>");
        } else if (next == '/') {
            if (depth > 0) --depth;
            p = skip_past(p + 2, end, ">");
        } else if (next == '?' || next == '!') {
            p = skip_past(p + 2, end, ">");
        } else {
            if (++depth > deepest) deepest = depth;
            ++p;
            char quote = 0;
            while (p < end) {
                const char c = *p++;
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '/' && p < end && *p == '>') {
                    --depth;
                    ++p;
                    break;
                } else if (c == '>') {
                    break;
                }
            }
        }
    }
    return deepest;
}

bool xml_element_text(std::string_view first_text, std::string_view& out) {
    if (first_text.empty()) return false;
    if (first_text.size() >= 2 && first_text.front() == '"' && first_text.back() == '"')
        first_text = first_text.substr(1, first_text.size() - 2);
    out = first_text;
    return true;
}

int xml_text_int(const char* text) {
    return cstring(text).toint();
}

int xml_nesting_bound(const char* text) {
    return text ? xml_nesting_bound(std::string_view(text)) : 0;
}

void xml_t::document_deleter::operator()(TiXmlDocument* doc) const {
    mem_delete_object(doc);
}

xml_t::xml_t() : doc_(mem_create_object<TiXmlDocument>()) {
    // Nothing reads a node's row and column; a tab size of 0 spares the
    // parser counting them for every node.
    if (doc_) doc_->SetTabSize(0);
}

xml_t::~xml_t() = default;

int xml_t::decode_string(const char* text) {
    if (!doc_ || !text) return -1;
    doc_->Clear();
    const std::string_view view(text);
    if (xml_nesting_bound(view) > k_xml_max_nesting) return -1;
    // The text is parsed where it lies; only one that ends inside a UTF-8
    // sequence is copied, followed by enough NULs to stop TinyXML there.
    if (may_step_past_end(view)) {
        std::string padded(view.size() + k_widest_sequence, '\0');
        std::memcpy(padded.data(), view.data(), view.size());
        doc_->Parse(padded.c_str());
    } else {
        doc_->Parse(text);
    }
    return doc_->Error() ? -1 : 0;
}

char* xml_t::encode_string() {
    if (!doc_) return nullptr;
    TiXmlPrinter printer;
    doc_->Accept(&printer);
    // Texts are handed over with 32-bit sizes.
    if (printer.Size() == 0 || printer.Size() >= std::numeric_limits<uint32_t>::max())
        return nullptr;
    return copy_text(printer.CStr(), printer.Size());
}

void* xml_t::get_root() {
    return doc_ ? doc_->RootElement() : nullptr;
}

void* xml_t::new_root(const char* name, const char* version, const char* encoding,
                      const char* standalone) {
    if (!doc_ || !name || !version || !encoding || !standalone) return nullptr;
    doc_->Clear();
    doc_->LinkEndChild(new TiXmlDeclaration(version, encoding, standalone));
    return doc_->LinkEndChild(new TiXmlElement(name));
}

char* xml_t::get_string(void* node) {
    TiXmlElement* e = as_element(node);
    if (!e) return nullptr;
    const TiXmlNode* first = e->FirstChild();
    if (!is_text(first)) return nullptr;
    std::string_view text;
    if (!xml_element_text(first->Value(), text)) return nullptr;
    return copy_text(text.data(), text.size());
}

int xml_t::get_int(void* node, int def) {
    const mem_text_t text(get_string(node));
    return text ? xml_text_int(text.get()) : def;
}

int64_t xml_t::get_int64(void* node, int64_t def) {
    const mem_text_t text(get_string(node));
    return text ? std::atoll(text.get()) : def;
}

double xml_t::get_double(void* node, double def) {
    const mem_text_t text(get_string(node));
    return text ? cstring(text.get()).toreal() : def;
}

bool xml_t::get_bool(void* node, bool def) {
    const mem_text_t text(get_string(node));
    if (!text) return def;
    for (char* c = text.get(); *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    return std::strcmp(text.get(), "false") != 0;
}

char* xml_t::get_attribute(void* node, const char* name) {
    TiXmlElement* e = as_element(node);
    if (!e || !name) return nullptr;
    const char* value = e->Attribute(name);
    if (!value || !*value) return nullptr;
    return mem_strdup(value);
}

int xml_t::get_attribute_int(void* node, const char* name, int def) {
    const mem_text_t text(get_attribute(node, name));
    return text ? cstring(text.get()).toint() : def;
}

int64_t xml_t::get_attribute_int64(void* node, const char* name, int64_t def) {
    const mem_text_t text(get_attribute(node, name));
    return text ? std::atoll(text.get()) : def;
}

double xml_t::get_attribute_double(void* node, const char* name, double def) {
    const mem_text_t text(get_attribute(node, name));
    return text ? cstring(text.get()).toreal() : def;
}

// The list has a fixed area; entries are appended whole while they fit, so
// a reader never sees a cut name or value, only fewer entries.
char* xml_t::get_all_attribute(void* node) {
    TiXmlElement* e = as_element(node);
    if (!e) return nullptr;
    char* list = static_cast<char*>(mem_zalloc(k_all_attribute_area));
    size_t used = 0;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        const char* name = a->Name();
        const char* value = *a->Value() ? a->Value() : " ";
        const size_t name_length = std::strlen(name);
        const size_t value_length = std::strlen(value);
        const size_t entry = name_length + 1 + value_length + 1;
        if (entry > k_all_attribute_area - 1 - used) break;
        char* out = list + used;
        std::memcpy(out, name, name_length);
        out[name_length] = '/';
        std::memcpy(out + name_length + 1, value, value_length);
        out[entry - 1] = '/';
        used += entry;
    }
    return list;
}

void xml_t::set_string(void* node, const char* text) {
    TiXmlElement* e = as_element(node);
    if (!e || !text) return;
    e->LinkEndChild(new TiXmlText(text));
}

void xml_t::set_int(void* node, int value) {
    with_number_text<k_int_area>(
        [value](char* out, int32_t size) { return cstring_from_int(value, out, size, 10); },
        [&](const char* text) { set_string(node, text); });
}

void xml_t::set_int64(void* node, int64_t value) {
    with_number_text<k_int64_area>(
        [value](char* out, int32_t size) { return cstring_from_long(value, out, size, 10); },
        [&](const char* text) { set_string(node, text); });
}

void xml_t::set_double(void* node, double value) {
    with_double_text(value, [&](const char* text) { set_string(node, text); });
}

void xml_t::set_bool(void* node, bool value) {
    set_int(node, value ? 1 : 0);
}

void xml_t::set_attribute(void* node, const char* name, const char* text) {
    TiXmlElement* e = as_element(node);
    if (!e || !name || !text) return;
    e->SetAttribute(name, text);
}

void xml_t::set_attribute_int(void* node, const char* name, int value) {
    with_number_text<k_int_area>(
        [value](char* out, int32_t size) { return cstring_from_int(value, out, size, 10); },
        [&](const char* text) { set_attribute(node, name, text); });
}

void xml_t::set_attribute_int64(void* node, const char* name, int64_t value) {
    with_number_text<k_int64_area>(
        [value](char* out, int32_t size) { return cstring_from_long(value, out, size, 10); },
        [&](const char* text) { set_attribute(node, name, text); });
}

void xml_t::set_attribute_double(void* node, const char* name, double value) {
    with_double_text(value, [&](const char* text) { set_attribute(node, name, text); });
}

void xml_t::remove_attribute(void* node, const char* name) {
    TiXmlElement* e = as_element(node);
    if (!e || !name) return;
    e->RemoveAttribute(name);
}

void* xml_t::new_child(void* node, const char* name, const char* text) {
    TiXmlElement* e = as_element(node);
    if (!e || !name) return nullptr;
    TiXmlElement* child = new TiXmlElement(name);
    if (text) child->LinkEndChild(new TiXmlText(text));
    return e->LinkEndChild(child);
}

// TinyXML asserts on a node that is not a child, so that case is answered
// here.
bool xml_t::remove_child(void* parent, void* child) {
    TiXmlNode* p = as_node(parent);
    TiXmlNode* c = as_node(child);
    if (!p || !c || c->Parent() != p) return false;
    return p->RemoveChild(c);
}

void* xml_t::get_parent(void* node) {
    TiXmlElement* e = as_element(node);
    return e ? e->Parent() : nullptr;
}

const char* xml_t::get_name(void* node) {
    TiXmlNode* n = as_node(node);
    return n ? n->Value() : nullptr;
}

int xml_t::child_count(void* node) {
    TiXmlElement* e = as_element(node);
    if (!e) return -1;
    int count = 0;
    for (const TiXmlNode* c = e->FirstChild(); c; c = c->NextSibling()) ++count;
    return count;
}

void* xml_t::first_child(void* node, const char* name) {
    TiXmlElement* e = as_element(node);
    if (!e) return nullptr;
    return name ? e->FirstChild(name) : e->FirstChild();
}

void* xml_t::last_child(void* node, const char* name) {
    TiXmlElement* e = as_element(node);
    if (!e) return nullptr;
    return name ? e->LastChild(name) : e->LastChild();
}

void* xml_t::prev_sibling(void* node, const char* name) {
    TiXmlElement* e = as_element(node);
    if (!e) return nullptr;
    return name ? e->PreviousSibling(name) : e->PreviousSibling();
}

void* xml_t::next_sibling(void* node, const char* name) {
    TiXmlElement* e = as_element(node);
    if (!e) return nullptr;
    return name ? e->NextSibling(name) : e->NextSibling();
}

void* xml_t::find_all(void* node, const char* name, void** root, void** resume) {
    if (!name || !root || !resume) return nullptr;
    const int32_t name_length = cstring(name).length();
    auto finish = [&]() -> void* {
        *root = nullptr;
        *resume = nullptr;
        return nullptr;
    };

    TiXmlNode* n = nullptr;
    TiXmlNode* last = nullptr;  // the node visited last, whose parent the walk climbs to
    if (!*root) {
        if (!node) return nullptr;
        *root = node;
        TiXmlNode* first = as_node(node)->FirstChild();
        if (!first || is_text(first)) return finish();
        n = first;
    } else if (*resume) {
        n = as_node(*resume);
        *resume = nullptr;
    } else {
        if (!node) return finish();
        last = as_node(node);
        n = last->NextSibling();
    }

    const TiXmlNode* search_root = as_node(*root);
    for (;;) {
        if (!n) {
            TiXmlNode* parent = last ? last->Parent() : nullptr;
            // A walk that climbs past the document without meeting the
            // search root started outside it (the caller moved the node
            // between calls); it ends like a complete one.
            if (!parent || parent == search_root) return finish();
            last = parent;
            n = parent->NextSibling();
            continue;
        }
        last = n;
        TiXmlNode* first = n->FirstChild();
        if (first && !is_text(first)) {
            if (names_match(n, name, name_length)) {
                *resume = first;
                return n;
            }
            n = first;
            continue;
        }
        if (names_match(n, name, name_length)) return n;
        n = n->NextSibling();
    }
}
