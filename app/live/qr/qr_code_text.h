#pragma once
// The text of a camera's printed code: serial number, colon, device key.
// Scanned text is outside input: it is only ever split and measured, and a
// code is usable only with exactly two parts, a 13-character serial number
// and a 10-character key once blanks are removed.

#include <QString>
#include <optional>

namespace qv::qr {

inline constexpr int k_sn_length = 13;
inline constexpr int k_key_length = 10;
inline constexpr const char* k_default_name = "Ipcamera";

struct CodeParts {
    QString sn;
    QString key;
};

// The two parts of a code as scanned (what the labels show); nothing unless
// the text splits at ":" into exactly two parts.
std::optional<CodeParts> split_code_text(const QString& text);

// The serial number and key to bind, blanks removed; nothing unless they
// measure 13 and 10 characters.
std::optional<CodeParts> usable_code(const QString& sn_label, const QString& key_label);

// The name typed, trimmed of spaces and tabs; "Ipcamera" when empty.
QString camera_name(const QString& typed);

}  // namespace qv::qr
