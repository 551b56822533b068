#pragma once
// The choice of the alarm sound: which rows the list shows, which one is
// checked, and what a pick makes of the account's notification profile
// [user, receive "1"/"0", sound, logged-in "1"/"0"].

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace qv::app {

// Element of the notification profile that names the sound.
inline constexpr int k_profile_user = 0;
inline constexpr int k_profile_sound = 2;
inline constexpr int k_profile_elements = 4;

// A sound name becomes a file name (name + ".mp3" in the application's
// resources): one that could leave that folder is never used.
bool usable_sound_name(const QString& name);

struct SoundRow {
    QString name;
    bool checked = false;
};

class AlarmSoundChoice {
public:
    // sounds: the carried list (name -> chosen flag); rows are its usable
    // names in sorted order, so the list reads the same on every visit. A
    // four-element profile checks its sound, added as a row when missing.
    AlarmSoundChoice(const std::vector<std::pair<QString, bool>>& sounds, QStringList profile);

    const std::vector<SoundRow>& rows() const { return rows_; }
    const QStringList& profile() const { return profile_; }
    // The sound to prepare when the screen opens (empty: none).
    QString initial_sound() const;

    // Picks a row: the checks move and the profile gets the row's name. No
    // value (and nothing changes) for a row out of range or a profile too
    // short to hold a sound; else the profile to store.
    std::optional<QStringList> pick(int row);

private:
    std::vector<SoundRow> rows_;
    QStringList profile_;
};

}  // namespace qv::app
