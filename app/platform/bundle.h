#pragma once
// The application's resources. Small ones (the shutter sound, the beep,
// pictures) are compiled in; larger ones (the alarm sounds) live in the
// application's data folder: share/qvclient/ of the installed prefix
// (cmake --install puts them there), or of the build tree, found from the
// executable's own place, never from a path compiled in.

#include <QString>

namespace qv::plat {

// The resource path of a compiled-in file (":/bundle/<name>").
QString bundle_file(const QString& name);

// <dir>/share/qvclient/<name> for the nearest such folder or file at or
// above the running executable's folder; "" when there is none.
QString data_path(const QString& name);
// The same search, starting at exe_dir.
QString data_path_from(const QString& exe_dir, const QString& name);

}  // namespace qv::plat
