/*
 * Turns the search form's state into its opening values and, when the user searches, into either a
 * request (type mask, time range, connect mode and the mode text to keep) or the message the form
 * shows instead. The two functions share only the constants and the time format.
 */
#include "app/records/playback/record_form.h"

namespace qv::app {

RecordFormState initial_record_form(const QDateTime& now, const QString& stored_mode) {
    RecordFormState f;
    const QString format = QString::fromLatin1(k_record_time_format);
    f.startTitle = now.addSecs(-k_record_form_window_seconds).toString(format);
    f.endTitle = now.toString(format);
    // Only a stored mode that reads as 7 after trimming turns the recorder on; "3", an empty
    // default or unparsable text gives a number other than 7 and leaves it off.
    f.recorder = stored_mode.trimmed().toInt() == k_mode_device_and_recorder;
    return f;
}

std::variant<RecordSearchChoice, QString> record_search_choice(const RecordFormState& form) {
    // The titles share one fixed-width format, so text order is time order;
    // equal times are refused as well.
    if (!(form.startTitle < form.endTitle)) return QStringLiteral("开始时间必须小于结束时间");
    if (!form.manual && !form.alarm && !form.timed) return QStringLiteral("请选择至少一种录像类型");
    RecordSearchChoice c;
    if (form.manual) c.fileType |= k_record_manual;
    if (form.alarm) c.fileType |= k_record_alarm;
    if (form.timed) c.fileType |= k_record_timed;
    c.startTime = form.startTitle;
    c.endTime = form.endTitle;
    c.connectMode = form.recorder ? k_mode_device_and_recorder : k_mode_device;
    c.storedMode = QString::number(c.connectMode);
    return c;
}

}  // namespace qv::app
