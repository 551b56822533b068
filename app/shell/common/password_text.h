#pragma once
// The one character rule the account screens share: a password holds ASCII
// letters and digits only.

#include <QString>

inline bool onlyLettersAndDigits(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!ok) return false;
    }
    return true;
}
