#include "app/platform/app_paths.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv::plat {
namespace {
const QString k_app_folder = QStringLiteral("qvclient");
}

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

QString runtime_dir() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) return dir;
    // Without a session's runtime folder: a folder of our own only we can enter.
    const QString own = QString("/tmp/qvclient-runtime-%1").arg(::getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own;
}

bool make_path(const QString& path) {
    return QDir().mkpath(path);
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
