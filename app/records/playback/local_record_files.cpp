/*
 * Lists and deletes .qvv recordings in one folder, taking only names that cannot point outside it.
 */
#include "app/records/playback/local_record_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace qv::app {

namespace {

// Refuses slashes, backslashes, any "..", NUL and ".", so folder + "/" + name always stays inside
// folder.
bool plain_name(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QStringLiteral("..")) &&
           !name.contains(QChar(0));
}

}  // namespace

QStringList local_record_names(const QString& folder) {
    QStringList names;
    const QDir dir(folder);
    if (!dir.exists()) return names;
    for (const QString& n : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
        if (QFileInfo(n).suffix() == QLatin1String("qvv") && plain_name(n)) names << n;
    // Reverse string order: b.qvv is listed before a.qvv.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
    return names;
}

bool delete_local_record(const QString& folder, QStringList& names, const QString& name) {
    // Only a name already in the list is deleted; on false the list is left unchanged.
    if (!plain_name(name) || !names.contains(name)) return false;
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) QFile::remove(path);  // a failure is not shown
    // The name leaves the list even if the file was already gone or could not be removed.
    names.removeOne(name);
    return true;
}

}  // namespace qv::app
