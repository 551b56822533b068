/*
 * Validates a typed patrol item name in three steps, each returning at the first failure with its
 * message. First, every character must be a CJK letter in the given range or an ASCII letter,
 * digit, '_' or space. Next, the name trimmed of tabs and space separators must be 1 to 8 UTF-16
 * units. Last, it must not equal an existing name exactly, case included.
 */
#include "app/records/patrol/patrol_item_name.h"

namespace {

// The Chinese letters a name may hold (the first and last ideographs of the
// block are not among them).
constexpr char16_t k_first_letter = 0x4E01;
constexpr char16_t k_last_letter = 0x9FFE;
constexpr qsizetype k_longest_name = 8;

bool allowed_other(QChar c) {
    const char16_t u = c.unicode();
    return u == '_' || u == ' ' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9');
}

bool trimmed_space(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}  // namespace

QVPatrolItemNameCheck checkPatrolItemName(const QString& typed, const QStringList& existing) {
    QVPatrolItemNameCheck check;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (u >= k_first_letter && u <= k_last_letter) continue;
        if (!allowed_other(c)) {
            check.message = QStringLiteral("请输入中文、数字或英文的组合");
            return check;
        }
    }
    // Trimming comes after the character check, so the length and duplicate checks see only the
    // trimmed name, which is also what is returned.
    qsizetype from = 0, to = typed.size();
    while (from < to && trimmed_space(typed.at(from))) ++from;
    while (to > from && trimmed_space(typed.at(to - 1))) --to;
    const QString name = typed.mid(from, to - from);
    if (name.isEmpty() || name.size() > k_longest_name) {
        check.message = QStringLiteral("请输入不多于八个字符，不接受空字符！");
        return check;
    }
    if (existing.contains(name)) {
        check.message = QStringLiteral("已经存在的巡查项，请重新输入");
        return check;
    }
    check.accepted = true;
    check.name = name;
    return check;
}
