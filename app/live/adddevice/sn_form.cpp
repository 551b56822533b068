/*
 * Trims and checks the add-by-serial-number form. The check returns the first message to show, or
 * nothing when the add may go on.
 */
#include "sn_form.h"

namespace qv::adddevice {
namespace {

// Only spaces and tabs are trimmed; a newline or other whitespace at either end stays.
QString trim_spaces_and_tabs(const QString& s) {
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && blank(s.at(from))) ++from;
    while (to > from && blank(s.at(to - 1))) --to;
    return s.mid(from, to - from);
}

}  // namespace

SnForm trimmed_form(const QString& sn, const QString& key, const QString& name) {
    return {trim_spaces_and_tabs(sn), trim_spaces_and_tabs(key), trim_spaces_and_tabs(name)};
}

std::optional<QString> sn_form_error(const SnForm& f) {
    // Only the length counts: "  ABC " trims to 3 characters and fails, while any 13 characters
    // pass.
    if (f.sn.size() != k_sn_length) return QStringLiteral("SN输入错误,长度为13的字母和数字组合");
    if (f.key.isEmpty()) return QStringLiteral("请输入设备Key");
    if (f.name.isEmpty()) return QStringLiteral("请输入设备名称");
    return std::nullopt;
}

}  // namespace qv::adddevice
