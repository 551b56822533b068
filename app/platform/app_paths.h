#pragma once
// Where the application keeps its files, under the XDG folders: the phone's
// home and Documents below the data folder, the album below Pictures, the
// configuration below the configuration folder. Tests point the XDG
// variables at a temporary folder.

#include <QString>
#include <QStringList>

namespace qv::plat {

QString app_home();                                // $XDG_DATA_HOME/qvclient
QString documents_dir();                           // app_home()/Documents
QString document_plist(const QString& base_name);  // "%@/%@.plist" in Documents
QString local_video_dir();                         // app_home()/Documents/LocalVideoFile
QString album_dir();                               // $XDG_PICTURES_DIR/qvclient
QString config_dir();                              // $XDG_CONFIG_HOME/qvclient
// $XDG_RUNTIME_DIR, else <temporary folder>/qvclient-runtime-<uid> made
// 0700; empty when that folder exists but is not this user's alone.
QString runtime_dir();

// mkdir -p; true when the folder exists afterwards. Folders it makes are
// 0700, and the application's own folders on the way (below app_home(),
// config_dir(), album_dir()) are closed to others when found open.
bool make_path(const QString& path);
// Copies from to to when to is missing; true when to exists afterwards.
bool copy_if_missing(const QString& from, const QString& to);
QStringList list_dir(const QString& path);
// Removes every file in dir whose extension is ext (no dot); the count removed.
int delete_with_extension(const QString& dir, const QString& ext);

}  // namespace qv::plat
