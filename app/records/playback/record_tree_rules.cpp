/*
 * Computes a tree node's "[online/total]" text from SDK statistics, and builds and compares name
 * keys for ordering rows. tree_name_key pairs a name with its GB18030 bytes, percent-escaped.
 * compare_tree_names walks both names character by character, ordering other characters
 * case-insensitively and ranking any ideograph after any other character.
 */
#include "app/records/playback/record_tree_rules.h"

#include <iconv.h>

#include <cctype>
#include <cstring>

namespace qv::app {

namespace {

constexpr int k_type_multi_channel = 2;
constexpr int k_type_group = 3;

QString counts(int online, int total) {
    return QStringLiteral("[%1/%2]").arg(online).arg(total);
}

bool ideograph(QChar c) {
    return c.unicode() >= 0x4E01 && c.unicode() <= 0x9FFF;
}

QByteArray gb18030(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    // When the converter cannot be opened, or the conversion below fails, the UTF-8 bytes are
    // returned, so a key is still produced.
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    // Four output bytes per input byte, plus slack, covers GB18030's longest sequence even for
    // one-byte UTF-8 input.
    QByteArray out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.constData());
    std::size_t in_left = static_cast<std::size_t>(utf8.size());
    char* dst = out.data();
    std::size_t out_left = static_cast<std::size_t>(out.size());
    const std::size_t r = iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return utf8;
    out.resize(out.size() - static_cast<qsizetype>(out_left));
    return out;
}

// Characters that may stand in a URL as they are: the unreserved and the
// reserved characters of RFC 3986; every other byte is escaped.
bool url_safe(unsigned char c) {
    if (std::isalnum(c)) return true;
    return c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

QByteArray percent_escaped(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (url_safe(c)) {
            out += ch;
        } else {
            out += '%';
            // The high nibble, then the low one: byte 0xC4 becomes "%C4".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

QString record_node_statistics(sdk_node_handle node) {
    int type = 0;
    sdk_node_get_type(node, &type);
    int online = 0, total = 0;
    if (type == k_type_multi_channel)
        return sdk_node_get_online_stats(node, &online, &total) == 0 ? counts(online, total)
                                                                     : QString();
    if (type != k_type_group) return {};
    // In a group, each multi-channel child is corrected toward counting once. Its total minus one,
    // and its online count minus one when it is nonzero, come off the group's figures. A group at
    // 5/10 with one child at 2/4 gives "[4/7]".
    int online_fix = 0, total_fix = 0, children = 0;
    sdk_node_get_child_count(node, &children);
    for (int i = 0; i < children; ++i) {
        sdk_node_handle child = nullptr;
        int child_type = 0;
        // Children that cannot be read, are not multi-channel, or have no statistics are left out
        // of the correction.
        if (sdk_node_get_child_at(node, i, &child) != 0 || !child) continue;
        sdk_node_get_type(child, &child_type);
        if (child_type != k_type_multi_channel) continue;
        int on = 0, tot = 0;
        if (sdk_node_get_online_stats(child, &on, &tot) != 0) continue;
        if (on != 0) online_fix += on - 1;
        total_fix += tot - 1;
    }
    if (sdk_node_get_online_stats(node, &online, &total) != 0) return {};
    return counts(online - online_fix, total - total_fix);
}

TreeNameKey tree_name_key(const QString& name) {
    return {name, percent_escaped(gb18030(name))};
}

int compare_tree_names(const TreeNameKey& a, const TreeNameKey& b) {
    const qsizetype m = std::min(a.name.size(), b.name.size());
    for (qsizetype i = 0; i < m; ++i) {
        const QChar x = a.name[i], y = b.name[i];
        const bool cx = ideograph(x), cy = ideograph(y);
        if (cx && !cy) return 1;
        if (!cx && cy) return -1;
        int d = 0;
        if (!cx) {
            d = QString(x).toLower().compare(QString(y).toLower());
        } else {
            // Where both characters are ideographs, the whole escaped keys are compared, not just
            // this position.
            d = a.escaped.compare(b.escaped);
        }
        if (d != 0) return d < 0 ? -1 : 1;
    }
    // A name that is a prefix of the other compares equal to it.
    return 0;
}

}  // namespace qv::app
