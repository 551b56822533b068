#pragma once
// The local recordings of the phone: the ".qvv" files of the local-recording
// folder, newest first, and their deletion.

#include <QString>
#include <QStringList>

namespace qv::app {

// Names (not paths) of the folder's ".qvv" files, by name descending: the
// names begin with the recording's date and time. Empty when the folder
// cannot be read.
QStringList local_record_names(const QString& folder);

// Removes name from names and its file from the folder. Only a name taken
// from the listing is acted on, and never one that could reach outside the
// folder; false then, and nothing changes. A file that cannot be removed
// still leaves the list.
bool delete_local_record(const QString& folder, QStringList& names, const QString& name);

}  // namespace qv::app
