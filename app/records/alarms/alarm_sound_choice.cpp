/*
 * Builds the sound rows and their checks once, in the constructor, from the carried list and the
 * profile. After that, pick moves the check and rewrites the profile's sound element. Both live in
 * the object, so rows() and profile() always reflect the latest pick.
 */
#include "app/records/alarms/alarm_sound_choice.h"

#include <algorithm>

namespace qv::app {

bool usable_sound_name(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QStringLiteral("..")) &&
           !name.contains(QChar(0));
}

AlarmSoundChoice::AlarmSoundChoice(const std::vector<std::pair<QString, bool>>& sounds,
                                   QStringList profile)
    : profile_(std::move(profile)) {
    for (const auto& [name, chosen] : sounds)
        if (usable_sound_name(name)) rows_.push_back({name, chosen});
    std::sort(rows_.begin(), rows_.end(),
              [](const SoundRow& a, const SoundRow& b) { return a.name < b.name; });
    if (profile_.size() != k_profile_elements) return;
    const QString& sound = profile_[k_profile_sound];
    if (!usable_sound_name(sound)) return;
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const SoundRow& r) { return r.name == sound; });
    if (it == rows_.end()) {
        // Appended after the sort, so a profile sound that is not in the carried list sits last,
        // out of alphabetical order.
        rows_.push_back({sound, true});
    } else {
        it->checked = true;
    }
}

QString AlarmSoundChoice::initial_sound() const {
    if (profile_.size() != k_profile_elements) return {};
    const QString& sound = profile_[k_profile_sound];
    return usable_sound_name(sound) ? sound : QString();
}

std::optional<QStringList> AlarmSoundChoice::pick(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    // Three elements are enough here, while the constructor and initial_sound need exactly four.
    if (profile_.size() <= k_profile_sound) return {};
    const QString& current = profile_[k_profile_sound];
    // Unchecks every row named like the old sound before checking the picked row, so re-picking
    // the current row leaves it checked.
    for (SoundRow& r : rows_)
        if (r.name == current) r.checked = false;
    rows_[static_cast<std::size_t>(row)].checked = true;
    profile_[k_profile_sound] = rows_[static_cast<std::size_t>(row)].name;
    return profile_;
}

}  // namespace qv::app
