#include "bas/xml_reader.h"

#include <cstring>

#include "bas/xml.h"

namespace {

// The document's character classes, fixed to the "C" locale's answers for
// ASCII; every byte from 127 up counts as a letter in names.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_alpha(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 127 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

bool is_alnum(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9');
}

bool is_name_char(char c) {
    return is_alnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool is_plain(char c) {
    return c > ' ' && c < 0x7F && c != '&' && c != '<';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_nocase_text(std::string_view text, std::string_view tag) {
    if (text.size() < tag.size()) return false;
    for (std::size_t k = 0; k < tag.size(); ++k)
        if (lower(text[k]) != lower(tag[k])) return false;
    return true;
}

// Bytes that the document takes as one character in UTF-8: a lead byte
// announces its sequence's width and every other byte stands alone.
int utf8_width(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 1;
}

// A code point in UTF-8; code points from 0x200000 up give nothing.
void append_utf8(unsigned long cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x200000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct named_entity {
    std::string_view text;
    char c;
};
constexpr named_entity k_entities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

// The three byte sequences the document skips as whitespace in UTF-8: the
// byte-order mark and the two non-characters U+FFFE and U+FFFF.
bool utf8_skipped_mark(char a, char b, char c) {
    const auto x = static_cast<unsigned char>(a);
    const auto y = static_cast<unsigned char>(b);
    const auto z = static_cast<unsigned char>(c);
    return x == 0xEF && ((y == 0xBB && z == 0xBF) || (y == 0xBF && (z == 0xBE || z == 0xBF)));
}

}  // namespace

xml_reader::xml_reader(std::string_view text) : text_(text) {}

std::string_view xml_reader::value() const {
    return std::string_view(value_.c_str());
}

bool xml_reader::starts(std::size_t i, std::string_view tag) const {
    return i <= text_.size() && text_.substr(i, tag.size()) == tag;
}

std::size_t xml_reader::take_until(std::size_t from, std::string_view closer) {
    const std::size_t close = text_.find(closer, from);
    const std::size_t stop = close == std::string_view::npos ? text_.size() : close;
    value_.assign(text_.substr(from, stop - from));
    return close;
}

bool xml_reader::starts_nocase(std::size_t i, std::string_view tag) const {
    return i <= text_.size() && starts_nocase_text(text_.substr(i), tag);
}

std::size_t xml_reader::skip_white(std::size_t i) const {
    while (!ended(i)) {
        if (encoding_ == encoding::utf8 && utf8_skipped_mark(at(i), at(i + 1), at(i + 2))) {
            i += 3;
        } else if (is_white(at(i))) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

bool xml_reader::read_char(std::size_t& i, std::string& out) const {
    const int width = encoding_ == encoding::utf8 ? utf8_width(at(i)) : 1;
    if (width == 1) {
        if (at(i) == '&') return read_entity(i, out);
        out += at(i);
        ++i;
        return true;
    }
    // A sequence is taken whole, whatever its bytes; one cut by the end of
    // the text ends the text.
    for (int k = 0; k < width; ++k) out += at(i + static_cast<std::size_t>(k));
    i += static_cast<std::size_t>(width);
    return true;
}

bool xml_reader::read_entity(std::size_t& i, std::string& out) const {
    if (at(i + 1) == '#' && at(i + 2) != '\0') {
        const bool hex = at(i + 2) == 'x';
        if (hex && at(i + 3) == '\0') return false;
        const std::size_t semicolon = text_.find(';', i + (hex ? 3 : 2));
        if (semicolon == std::string_view::npos) return false;
        // Digits are taken from the semicolon back to the "x" or "#" nearest
        // it, with the document's own arithmetic: a 32-bit place value that
        // wraps, summed into a wider number.
        unsigned long cp = 0;
        uint32_t place = 1;
        const char stop = hex ? 'x' : '#';
        for (std::size_t k = semicolon - 1; at(k) != stop; --k) {
            const char c = at(k);
            uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
            cp += static_cast<uint32_t>(place * digit);
            place *= hex ? 16u : 10u;
        }
        if (encoding_ == encoding::utf8)
            append_utf8(cp, out);
        else
            out += static_cast<char>(cp);
        i = semicolon + 1;
        return true;
    }
    for (const named_entity& e : k_entities) {
        if (starts(i, e.text)) {
            out += e.c;
            i += e.text.size();
            return true;
        }
    }
    // Any other "&" is dropped and reading goes on after it.
    ++i;
    return true;
}

bool xml_reader::read_name(std::size_t& i, std::string_view& out) const {
    const char first = at(i);
    if (first == '\0' || !(is_alpha(first) || first == '_')) return false;
    const std::size_t start = i;
    while (!ended(i) && is_name_char(at(i))) ++i;
    out = text_.substr(start, i - start);
    return true;
}

bool xml_reader::read_attribute(std::size_t& i, std::string_view& attribute,
                                std::string* value) const {
    std::string& out = value ? *value : scratch_;
    out.clear();
    i = skip_white(i);
    if (ended(i) || !read_name(i, attribute) || ended(i)) return false;
    i = skip_white(i);
    if (at(i) != '=') return false;
    i = skip_white(i + 1);
    if (ended(i)) return false;
    const char quote = at(i);
    if (quote == '"' || quote == '\'') {
        ++i;
        while (!ended(i) && at(i) != quote)
            if (!read_char(i, out)) return false;
        // The closing quote must be there, and something after it.
        if (ended(i)) return false;
        ++i;
        return !ended(i);
    }
    // Unquoted values are taken up to whitespace or the tag's end; a quote
    // inside one is refused.
    while (!ended(i) && !is_white(at(i)) && at(i) != '/' && at(i) != '>') {
        if (at(i) == '"' || at(i) == '\'') return false;
        out += at(i);
        ++i;
    }
    return !ended(i);
}

xml_reader::token xml_reader::next() {
    if (finished_) return final_;
    if (close_next_) {
        close_next_ = false;
        return token::close;
    }
    return open_.empty() ? i_document_node() : i_content_node();
}

xml_reader::token xml_reader::i_finish(token t) {
    finished_ = true;
    final_ = t;
    return t;
}

xml_reader::token xml_reader::i_document_node() {
    if (!started_) {
        started_ = true;
        // The document refuses these before reading anything.
        if (text_.empty() || xml_nesting_bound(text_) > k_xml_max_nesting)
            return i_finish(token::error);
        // A byte-order mark at the very start means UTF-8.
        if (starts(0, "\xEF\xBB\xBF")) encoding_ = encoding::utf8;
    } else if (stop_after_) {
        return i_finish(nodes_ ? token::end : token::error);
    }
    pos_ = skip_white(pos_);
    // Anything but markup ends the document's level; a document without any
    // node is refused.
    if (ended(pos_) || at(pos_) != '<') return i_finish(nodes_ ? token::end : token::error);
    nodes_ = true;
    return i_markup(true);
}

xml_reader::token xml_reader::i_content_node() {
    for (;;) {
        pos_ = skip_white(pos_);
        if (ended(pos_)) return i_finish(token::error);
        if (at(pos_) != '<') {
            const token t = i_text();
            // A text of whitespace alone is no node.
            if (t == token::text && value_.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
                continue;
            return t;
        }
        if (at(pos_ + 1) != '/') return i_markup(false);
        const std::string_view open = open_.back();
        if (!starts(pos_ + 2, open)) return i_finish(token::error);
        pos_ = skip_white(pos_ + 2 + open.size());
        if (at(pos_) != '>') return i_finish(token::error);
        ++pos_;
        open_.pop_back();
        return token::close;
    }
}

xml_reader::token xml_reader::i_markup(bool top) {
    value_.clear();
    if (starts_nocase(pos_, "<?xml")) {
        std::string named;
        const bool read = i_declaration(named);
        if (top) {
            if (encoding_ == encoding::unknown) {
                const std::string_view e(named.c_str());
                const bool utf8 =
                    e.empty() || starts_nocase_text(e, "UTF-8") || starts_nocase_text(e, "UTF8");
                encoding_ = utf8 ? encoding::utf8 : encoding::legacy;
            }
            if (!read) stop_after_ = true;
        } else if (!read) {
            return i_finish(token::error);
        }
        return token::other;
    }
    if (starts(pos_, "<!--")) {
        const std::size_t close = take_until(pos_ + 4, "-->");
        pos_ = close == std::string_view::npos ? text_.size() : close + 3;
        return token::other;
    }
    if (starts(pos_, "<![CDATA[")) {
        const std::size_t close = take_until(pos_ + 9, "]]>");
        // Unclosed, or closed at the very end of the text: a failure inside
        // an element, the end of the document at its own level.
        const bool read = close != std::string_view::npos && !ended(close + 3);
        pos_ = read ? close + 3 : text_.size();
        if (!read) {
            if (!top) return i_finish(token::error);
            stop_after_ = true;
        }
        return token::text;
    }
    if (starts(pos_, "<!") || !(is_alpha(at(pos_ + 1)) || at(pos_ + 1) == '_')) {
        // Markup the document keeps as it stands, up to the next ">".
        const std::size_t close = take_until(pos_ + 1, ">");
        pos_ = close == std::string_view::npos ? text_.size() : close + 1;
        return token::other;
    }
    return i_element();
}

xml_reader::token xml_reader::i_element() {
    std::size_t i = skip_white(pos_ + 1);
    std::string_view name;
    if (!read_name(i, name) || ended(i)) return i_finish(token::error);
    attributes_.clear();
    for (;;) {
        i = skip_white(i);
        if (ended(i)) return i_finish(token::error);
        if (at(i) == '/') {
            if (at(i + 1) != '>') return i_finish(token::error);
            pos_ = i + 2;
            name_ = name;
            close_next_ = true;
            return token::open;
        }
        if (at(i) == '>') {
            pos_ = i + 1;
            name_ = name;
            open_.push_back(name);
            return token::open;
        }
        std::string_view attribute;
        if (!read_attribute(i, attribute, nullptr)) return i_finish(token::error);
        for (const std::string_view seen : attributes_)
            if (seen == attribute) return i_finish(token::error);
        attributes_.push_back(attribute);
    }
}

xml_reader::token xml_reader::i_text() {
    value_.clear();
    std::size_t i = pos_;
    bool white = false;
    while (!ended(i) && at(i) != '<') {
        if (is_white(at(i))) {
            white = true;
            ++i;
            continue;
        }
        if (white) {
            value_ += ' ';
            white = false;
        }
        // Printable ASCII other than "&" and "<" stands for itself in every
        // encoding: such runs, nearly all of a list's text, go in whole.
        std::size_t run = i;
        while (run < text_.size() && is_plain(text_[run])) ++run;
        if (run > i) {
            value_.append(text_.data() + i, run - i);
            i = run;
            continue;
        }
        if (!read_char(i, value_)) return i_finish(token::error);
    }
    // The "<" that ends a text must be followed by something.
    if (ended(i) || ended(i + 1)) return i_finish(token::error);
    pos_ = i;
    return token::text;
}

bool xml_reader::i_declaration(std::string& encoding_value) {
    std::size_t i = pos_ + 5;
    while (!ended(i)) {
        if (at(i) == '>') {
            pos_ = i + 1;
            return true;
        }
        i = skip_white(i);
        const bool is_encoding = starts_nocase(i, "encoding");
        if (is_encoding || starts_nocase(i, "version") || starts_nocase(i, "standalone")) {
            std::string_view attribute;
            std::string value;
            const bool read = read_attribute(i, attribute, &value);
            if (is_encoding) encoding_value = value;
            if (!read) return false;
        } else {
            while (!ended(i) && at(i) != '>' && !is_white(at(i))) ++i;
        }
    }
    pos_ = i;
    return false;
}
