#include "app/platform/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv::plat {

QString bundle_file(const QString& name) {
    return ":/bundle/" + name;
}

QString data_path_from(const QString& exe_dir, const QString& name) {
    // An installed program is <prefix>/bin/qvclient_app beside
    // <prefix>/share/qvclient; a built one sits a few folders below the
    // build tree's share/qvclient.
    QDir dir(exe_dir);
    while (true) {
        const QString candidate = dir.absoluteFilePath("share/qvclient/" + name);
        if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
        if (!dir.cdUp()) return QString();
    }
}

QString data_path(const QString& name) {
    return data_path_from(QCoreApplication::applicationDirPath(), name);
}

}  // namespace qv::plat
