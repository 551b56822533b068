/*
 * Gathers the update reply read by read and turns its XML body into the answer record. append()
 * keeps raw bytes until "Content-Length" and a blank line after it have arrived. It then reads the
 * length and the status once and waits for that many body bytes. Every outcome goes through
 * i_decide, which fixes code_ and drops the gathered text. update_decode_body maps the code and
 * the body to an error number or a filled record.
 */
#include "server/update_reply.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bas/bio_base.h"
#include "bas/cxml.h"
#include "server/mem_text.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

namespace {

constexpr std::string_view k_content_length = "Content-Length";
// The value is read this far after the start of the field's name, past
// "Content-Length: ".
constexpr std::size_t k_content_length_value = 16;
constexpr std::string_view k_blank_line = "\r\n\r\n";
constexpr int k_status_ok = 200;
// Anything else in the status line's place is not an HTTP reply.
constexpr int k_status_min = 100;
constexpr int k_status_max = 999;

// The decimal number at the start of text (blanks and a sign allowed), as
// a 64-bit value so that no length can wrap; -1 when there is none.
int64_t leading_number(std::string_view text) {
    // " +42x" gives 42, "-5" gives -5 (callers reject negatives), and "abc" gives -1.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    bool digits = false;
    // Twelve digits are far beyond any bound checked against this value.
    for (int n = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 12; ++i, ++n) {
        value = value * 10 + (text[i] - '0');
        digits = true;
    }
    if (!digits) return -1;
    return negative ? -value : value;
}

int status_of(std::string_view text) {
    // "HTTP/1.1 404 Not Found" gives 404; text without a space gives 0, which the range check
    // rejects.
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return 0;
    const int64_t status = leading_number(text.substr(space + 1));
    return status < 0 ? 0 : static_cast<int>(status);
}

void read_file(const CXml& entry, _QVUpdateFile& file) {
    const mem_text_t name(entry.get_attribute("Name"));
    soap_copy_fixed(file.Name, sizeof file.Name, name.get());
    const mem_text_t value(entry.get_string());
    soap_copy_fixed(file.Value, sizeof file.Value, value.get());
}

}  // namespace

bool update_reply_t::append(const char* data, std::size_t n) {
    if (decided_) return true;
    text_.append(data, n);
    if (header_length_ == 0) i_read_header();
    if (decided_) return true;
    if (header_length_ == 0) {
        // A header that has not ended within 64 KiB is refused instead of being buffered without
        // end.
        if (text_.size() > k_update_max_header_bytes)
            i_decide(static_cast<int>(k_websvc_bad_reply));
        return decided_;
    }
    // A 38-byte header announcing 5 bytes is decided once 43 bytes are held; any bytes past the
    // body are dropped.
    if (text_.size() >= header_length_ + content_length_) {
        body_ = text_.substr(header_length_, content_length_);
        i_decide(0);
    }
    return decided_;
}

void update_reply_t::i_read_header() {
    const std::string_view text(text_);
    // The name is matched case-sensitively anywhere in the text, and the blank line is searched
    // for only after it.
    const std::size_t field = text.find(k_content_length);
    if (field == std::string_view::npos) return;
    const std::size_t blank = text.find(k_blank_line, field);
    if (blank == std::string_view::npos) return;
    const std::size_t value = field + k_content_length_value;
    // "Content-Length:" right before the blank line puts the value position past it, so there are
    // no digits to read.
    if (value >= blank) {
        i_decide(static_cast<int>(k_websvc_bad_reply));
        return;
    }
    const int64_t length = leading_number(text.substr(value, blank - value));
    // A negative length comes back negative and is refused, like one over 1 MiB.
    if (length < 0 || length > k_update_max_body_bytes) {
        i_decide(static_cast<int>(k_websvc_bad_reply));
        return;
    }
    content_length_ = static_cast<std::size_t>(length);
    // For "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" the field starts at 17, the value at 33
    // and the blank line at 34, so the header is 38 bytes long.
    header_length_ = blank + k_blank_line.size();
    const int status = status_of(text);
    if (status < k_status_min || status > k_status_max) {
        i_decide(static_cast<int>(k_websvc_bad_reply));
        return;
    }
    // A well-formed status other than 200, such as 404, becomes the code itself, and no body is
    // awaited.
    if (status != k_status_ok) i_decide(status);
}

void update_reply_t::i_decide(int code) {
    decided_ = true;
    code_ = code;
    text_.clear();
    text_.shrink_to_fit();
}

int update_decode_body(int result, const std::string& body, _QVUpdateInfo& info) {
    // The record is cleared first, so every error return leaves it zeroed and without a file
    // array.
    info.clear();
    if (result != 0) return result;
    // The body is read as text: a NUL byte ends it.
    CXml doc;
    doc.decode(body.c_str());
    CXml root(doc);
    root.get_root();
    if (!root.valid()) return soap_leading_int(body.c_str());
    soap_fixed_text(root, "Name", info.Name);
    soap_fixed_text(root, "Version", info.Version);
    info.Importance = soap_int(root, "Importance", 0, -1);
    info.PackageType = soap_int(root, "PackageType", 0, -1);
    const mem_text_t force(soap_text(root, "ForceUpdate"));
    // Only the exact text "true" sets the flag; "True" or "1" leave it false.
    info.ForceUpdate = force && std::strcmp(force.get(), "true") == 0;
    soap_fixed_text(root, "ReleaseDate", info.ReleaseDate);
    soap_fixed_text(root, "ReleaseNotes", info.ReleaseNotes);
    soap_fixed_text(root, "License", info.License);
    soap_fixed_text(root, "Message", info.Message);
    CXml files(root);
    // Without a Files element the answer is 0 and the record has no array.
    if (!files.first_child("Files")) return 0;
    const int count = std::min(files.child_count(), k_update_max_files);
    // An empty Files element throws away the texts already read and reports an unreadable reply.
    if (count <= 0) {
        info.clear();
        return static_cast<int>(k_websvc_bad_reply);
    }
    auto* array = mem_typed_zalloc<_QVUpdateFile>(static_cast<uint32_t>(count));
    info.Files = array;
    info.FileCount = count;
    int i = 0;
    // At most count children of any name are visited, so i stays below the array length.
    soap_each_child(files, nullptr, count,
                    [&](const CXml& entry) { read_file(entry, array[i++]); });
    return 0;
}
