#pragma once
// The checks of the add-by-serial-number form, in the order serial number,
// key, name; only the serial number's length is checked.

#include <QString>
#include <optional>

namespace qv::adddevice {

inline constexpr int k_sn_length = 13;

struct SnForm {
    QString sn;
    QString key;
    QString name;
};

// The three texts with spaces and tabs trimmed from both ends.
SnForm trimmed_form(const QString& sn, const QString& key, const QString& name);

// The form's message for invalid input; nothing when the add may go on.
std::optional<QString> sn_form_error(const SnForm& form);

}  // namespace qv::adddevice
