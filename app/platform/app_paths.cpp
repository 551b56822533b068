#include "app/platform/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>

namespace qv::plat {
namespace {
const QString k_app_folder = QStringLiteral("qvclient");

// The folders the application makes are its user's alone: accounts,
// settings, the statistics and the recordings live in them.
constexpr mode_t k_private_folder = 0700;

// A folder of the application's own, or one below it.
bool is_app_folder(const QString& path) {
    for (const QString& root : {app_home(), config_dir(), album_dir()}) {
        if (path == root || path.startsWith(root + "/")) return true;
    }
    return false;
}

// An application folder that an earlier version made open to others is
// closed again; folders of the system and the user's own are left alone.
void close_app_folder(const QString& path) {
    if (!is_app_folder(path)) return;
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
    if ((st.st_mode & 077) != 0) ::chmod(p.constData(), st.st_mode & k_private_folder);
}
}  // namespace

QString app_home() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
           k_app_folder;
}

QString documents_dir() {
    return app_home() + "/Documents";
}

QString document_plist(const QString& base_name) {
    return QString("%1/%2.plist").arg(documents_dir(), base_name);
}

QString local_video_dir() {
    return documents_dir() + "/LocalVideoFile";
}

QString album_dir() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/" + k_app_folder;
}

QString config_dir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
           k_app_folder;
}

namespace {

// True when path is a folder (not a link) of this user's that only this
// user can enter: made here with mkdir 0700, or found so. A folder of
// another user, or one others may enter, could let them replace what we
// put in it.
bool private_dir(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 07777) == S_IRWXU;
}

}  // namespace

QString runtime_dir() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) return dir;
    // Without a session's runtime folder: a folder of our own in the
    // temporary folder, or none.
    const QString own = QString("%1/qvclient-runtime-%2").arg(QDir::tempPath()).arg(::getuid());
    return private_dir(own) ? own : QString();
}

bool make_path(const QString& path) {
    if (path.isEmpty()) return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString cur;
    for (const QString& part : clean.split('/', Qt::SkipEmptyParts)) {
        cur += "/" + part;
        const QByteArray p = QFile::encodeName(cur);
        if (::mkdir(p.constData(), k_private_folder) == 0) continue;
        if (errno != EEXIST && !QFileInfo(cur).isDir()) return false;
        close_app_folder(cur);
    }
    return QFileInfo(clean).isDir();
}

bool copy_if_missing(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return true;
    make_path(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

QStringList list_dir(const QString& path) {
    return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

int delete_with_extension(const QString& dir, const QString& ext) {
    int removed = 0;
    const QDir d(dir);
    for (const QFileInfo& fi : d.entryInfoList(QDir::Files)) {
        if (fi.suffix() == ext && QFile::remove(fi.absoluteFilePath())) ++removed;
    }
    return removed;
}

}  // namespace qv::plat
