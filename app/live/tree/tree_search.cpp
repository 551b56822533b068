/*
 * Matches a search text against the groups and devices of a SearchScope. Group names are decoded
 * strictly as UTF-8 here, while device name, serial number and, when the scope asks, address text
 * come from the node_text helpers. Matching groups go straight into the results, matching devices
 * go there or to a separate offline list by their online state, and that list is appended last, so
 * each part keeps the scope's order.
 */
#include "tree_search.h"

#include <QStringDecoder>

#include "node_text.h"

namespace qv::tree {
namespace {

// A group name that is not valid UTF-8 has no text to match: the group is
// skipped. A missing name is the empty text.
std::optional<QString> strict_name(sdk_node_handle node) {
    char* raw = nullptr;
    // A failed read or null name yields an empty text, which never contains the non-empty term, so
    // such a group never matches.
    if (sdk_node_get_name(node, &raw) != 0 || raw == nullptr) return QString();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(raw));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool has(const std::optional<QString>& text, const QString& term) {
    // A missing text (nullopt) counts as no match rather than as an empty string.
    return text && text->contains(term, Qt::CaseInsensitive);
}

}  // namespace

std::vector<QVObjNodePtr> handleSearchForTerm(const std::optional<QString>& term,
                                              const SearchScope& scope) {
    std::vector<QVObjNodePtr> results;
    if (!term || term->isEmpty()) return results;
    for (const auto& g : scope.groups) {
        if (!g) continue;
        const auto name = strict_name(g->getNodeHandel());
        if (name && name->contains(*term, Qt::CaseInsensitive)) results.push_back(g);
    }
    std::vector<QVObjNodePtr> offline;
    for (const auto& d : scope.devices) {
        if (!d) continue;
        const sdk_node_handle h = d->getNodeHandel();
        const bool match = has(node_name(h), *term) || has(node_sn(h), *term) ||
                           (scope.match_uri && has(node_uri(h), *term));
        if (!match) continue;
        (node_online(h) ? results : offline).push_back(d);
    }
    // Offline devices follow every group and online device, e.g. groups G1, online D2, offline D1
    // give G1, D2, D1.
    results.insert(results.end(), offline.begin(), offline.end());
    return results;
}

}  // namespace qv::tree
