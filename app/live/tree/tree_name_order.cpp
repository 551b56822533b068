/*
 * Orders names for the device tree by comparing them position by position. Non-ideograph code
 * units are compared case-folded, ideographs sort after them, and two ideographs are compared
 * through the names' GB 18030 percent-escaped forms.
 */
#include "tree_name_order.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace qv::tree {
namespace {

// Bytes a URL carries as they are; every other byte becomes %XX.
bool kept_in_url(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The c != 0 test matters: strchr finds the terminator for a zero byte, which would keep that
    // byte raw and cut the strcmp in compare_names short.
    return c != 0 && std::strchr("-_.!~*'();/?:@&=+$,#", c) != nullptr;
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

QByteArray gb18030_percent_escaped(const QString& name) {
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(name);
    QByteArray out;
    // Each byte adds at most three characters; for example, a byte 0xD6 becomes "%D6".
    out.reserve(bytes.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept_in_url(c)) {
            out.append(static_cast<char>(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

NameKey make_name_key(const QString& name) {
    return {name, gb18030_percent_escaped(name)};
}

bool is_ideograph(char16_t c) {
    return c >= 0x4E01 && c <= 0x9FFF;
}

int compare_names(const NameKey& a, const NameKey& b) {
    const qsizetype n = std::min(a.name.size(), b.name.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a.name.at(i).unicode();
        const char16_t cb = b.name.at(i).unicode();
        const bool ia = is_ideograph(ca);
        const bool ib = is_ideograph(cb);
        // Example: "a" against an ideograph returns -1, so Latin names come first.
        if (ia && !ib) return 1;
        if (ib && !ia) return -1;
        if (!ia) {
            const char16_t la = QChar(ca).toLower().unicode();
            const char16_t lb = QChar(cb).toLower().unicode();
            if (la != lb) return la < lb ? -1 : 1;
            continue;
        }
        // The whole escaped names are compared from their first byte, not just this position, so
        // any earlier Latin bytes take part with their case; equal escaped forms move on to the
        // next position.
        const int c = sign(std::strcmp(a.escaped.constData(), b.escaped.constData()));
        if (c != 0) return c;
    }
    return 0;
}

}  // namespace qv::tree
