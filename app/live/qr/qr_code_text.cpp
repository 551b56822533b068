/*
 * Splits scanned text at colons, measures the serial number and key once spaces are removed, and
 * trims the typed camera name.
 */
#include "qr_code_text.h"

#include <QStringList>

namespace qv::qr {
namespace {

// Only the space character goes; tabs and other whitespace stay and count toward the measured
// length.
QString without_blanks(QString s) {
    return s.remove(QLatin1Char(' '));
}

QString trim_spaces_and_tabs(const QString& s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(s.at(from))) ++from;
    while (to > from && blank(s.at(to - 1))) --to;
    return s.mid(from, to - from);
}

}  // namespace

std::optional<CodeParts> split_code_text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // For example "ABC:DEF" gives two parts, while "A:B:C" or text without a colon gives nothing.
    if (parts.size() != 2) return std::nullopt;
    return CodeParts{parts.at(0), parts.at(1)};
}

std::optional<CodeParts> usable_code(const QString& sn_label, const QString& key_label) {
    CodeParts p{without_blanks(sn_label), without_blanks(key_label)};
    if (p.sn.size() != k_sn_length || p.key.size() != k_key_length) return std::nullopt;
    return p;
}

QString camera_name(const QString& typed) {
    const QString name = trim_spaces_and_tabs(typed);
    return name.isEmpty() ? QString::fromUtf8(k_default_name) : name;
}

}  // namespace qv::qr
