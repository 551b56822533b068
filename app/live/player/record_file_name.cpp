/*
 * Builds a recording's path from its folder, start time and device name, with the name first
 * reduced to one path component by record_device_name.
 */
#include "app/live/player/record_file_name.h"

#include <QLocale>

namespace qv::player {

QString record_device_name(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QChar(u'\0'), QLatin1Char('_'));
    qsizetype dots = 0;
    while (dots < out.size() && out.at(dots) == QLatin1Char('.')) ++dots;
    out.remove(0, dots);
    return out.isEmpty() ? QStringLiteral("NULL") : out;
}

QString record_file_name(const QString& folder, const QDateTime& start,
                         const QString& device_name) {
    // The locale is fixed, so the phone's own locale setting does not change the time text.
    const QString time =
        QLocale(QStringLiteral("zh_CN")).toString(start, QStringLiteral("yyyy-MM-dd_HH:mm:ss"));
    return QStringLiteral("%1/%2_%3.qvv").arg(folder, time, record_device_name(device_name));
}

}  // namespace qv::player
