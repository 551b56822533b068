#pragma once
// The decisions of the record search form: its first values and what its
// search button makes of the user's choice.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <variant>

namespace qv::app {

// Record-type mask of the search.
inline constexpr int64_t k_record_manual = 1;
inline constexpr int64_t k_record_alarm = 2;
inline constexpr int64_t k_record_timed = 4;

// Search modes: the device's own storage, or the recorder's as well.
inline constexpr int64_t k_mode_device = 3;
inline constexpr int64_t k_mode_device_and_recorder = 7;

// The user default that keeps the last mode as "3" or "7".
inline constexpr const char* k_record_mode_default = "remoteRecordModeStatus";

// The form opens on the week before now.
inline constexpr qint64 k_record_form_window_seconds = 604'800;

// The time text of the form's buttons and of the request to the device:
// local time, 19 characters.
inline constexpr const char* k_record_time_format = "yyyy-MM-dd HH:mm:ss";

struct RecordFormState {
    QString startTitle;
    QString endTitle;
    bool manual = true;
    bool alarm = true;
    bool timed = true;
    bool recorder = false;
};

// The form as it opens: a week ending now, all three types, the recorder
// choice as the stored mode says.
RecordFormState initial_record_form(const QDateTime& now, const QString& stored_mode);

struct RecordSearchChoice {
    int64_t fileType = 0;
    QString startTime;
    QString endTime;
    int64_t connectMode = k_mode_device;
    QString storedMode;  // "3" or "7"
};

// Either the search to run or the message to show.
std::variant<RecordSearchChoice, QString> record_search_choice(const RecordFormState& form);

}  // namespace qv::app
