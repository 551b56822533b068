/*
 * Turns one SDK search answer into a LanEntry, filters entries by a text, and splits an entry's
 * channel-name list into button titles. Each text field of the answer goes through field_text. The
 * answer is kept only if all four fields decode. pick_channel builds on channel_titles, so a
 * button's index and its title always come from the same split.
 */
#include "lan_entry.h"

#include <QStringDecoder>
#include <cstring>

namespace qv::lan {
namespace {

// Reads a fixed-size char array only up to its first NUL. With no NUL in the N bytes the field is
// rejected, so decoding never reads past the array.
template <size_t N>
std::optional<QString> field_text(const char (&field)[N]) {
    const void* end = std::memchr(field, '\0', N);
    if (end == nullptr) return std::nullopt;
    const auto length = static_cast<const char*>(end) - field;
    // Stateless, so each field decodes on its own. hasError then reports any invalid sequence, and
    // the field yields nothing rather than replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(field, length));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

constexpr int k_prefix = 2;

QString channel_title(const QString& item) {
    // Examples: "1:Door" gives "Door", "1:D" gives "D", while "1:" (exactly the prefix) is kept as
    // "1:".
    return item.size() > k_prefix ? item.mid(k_prefix) : item;
}

}  // namespace

std::optional<LanEntry> lan_entry_from(const _LAN_DEVICE_SEARCH_RES& r) {
    auto sn = field_text(r.sn);
    auto name = field_text(r.device_name);
    auto ip = field_text(r.ip);
    auto names = field_text(r.channel_name);
    // One bad field drops the whole answer.
    if (!sn || !name || !ip || !names) return std::nullopt;
    return LanEntry{*sn,   *ip, QString::number(r.port), *name, static_cast<int>(r.channel_count),
                    *names};
}

std::vector<LanEntry> filter_entries(const std::vector<LanEntry>& all, const QString& text) {
    std::vector<LanEntry> out;
    // An empty text is contained in every string, so it keeps all entries.
    for (const auto& e : all)
        if (e.name.contains(text, Qt::CaseSensitive) || e.sn.contains(text, Qt::CaseSensitive))
            out.push_back(e);
    return out;
}

QStringList channel_titles(const QString& channelNames) {
    QStringList titles;
    // split keeps empty parts: "1:A,,2:B" gives three titles, the middle one empty, and an empty
    // list gives one empty title.
    for (const QString& item : channelNames.split(QLatin1Char(','))) titles << channel_title(item);
    return titles;
}

std::optional<ChannelPick> pick_channel(const LanEntry& entry, int button) {
    const QStringList titles = channel_titles(entry.channelNames);
    // Button 1 is the first title, so with three titles, button 3 gives channel 2; 0 or 4 gives
    // nothing.
    if (button < 1 || button > titles.size()) return std::nullopt;
    ChannelPick pick{button - 1, entry};
    // Only the copy inside the pick is renamed; the caller's entry stays as it was.
    pick.entry.name = titles.at(button - 1);
    return pick;
}

}  // namespace qv::lan
