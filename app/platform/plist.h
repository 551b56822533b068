#pragma once
// XML property lists, the phone's format for small stored files: arrays
// (QVariantList), dictionaries (QVariantMap), texts, booleans, dates
// (QDateTime, UTC), integers, reals and data (QByteArray).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace qv::plat {

// Nothing when the document is not a property list this reader understands.
std::optional<QVariant> parse_plist(const QByteArray& xml);
std::optional<QVariant> read_plist(const QString& path);

QByteArray plist_bytes(const QVariant& value);
// atomic: written to a temporary file and renamed over the old one, so a
// crash leaves the old file or the new one, never half of one. Makes the
// folder when missing.
bool write_plist(const QString& path, const QVariant& value, bool atomic = true);

}  // namespace qv::plat
