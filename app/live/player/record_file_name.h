#pragma once
// The name of a local recording of the live stream:
// "<folder>/<yyyy-MM-dd_HH:mm:ss>_<device name>.qvv".

#include <QDateTime>
#include <QString>

namespace qv::player {

// The device name as a single path component: every '/' and NUL becomes '_'
// and leading dots are dropped, so a name from the camera or the platform
// can neither leave the recordings folder nor hide the file. An empty result
// reads "NULL", as for a device without a name.
QString record_device_name(const QString& name);

// The calendar year ("yyyy") is used: the week-based year differs from it in
// the last days of December and the first of January.
QString record_file_name(const QString& folder, const QDateTime& start, const QString& device_name);

}  // namespace qv::player
