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

// What can still be read of a damaged document: when its root is an array
// or a dictionary, the entries that read whole, up to the point where the
// document stops making sense (a cut-off file keeps what came before the
// cut); an entry whose single value does not read is left out and the
// reading goes on. Nothing when not even the root can be read. A document
// that parses whole gives the same as parse_plist.
std::optional<QVariant> salvage_plist(const QByteArray& xml);

// Moves a file that is about to be replaced out of the way, to a free name
// beside it ("<path>.damaged-<UTC time>[-n]"), so that what a person could
// still recover from it is not overwritten. The new name, or "" when the
// file could not be moved.
QString keep_aside(const QString& path);

// The read half of a read-modify-write of a stored property list.
struct PlistForRewrite {
    // The document, or for a damaged one what salvage_plist still found in
    // it; nothing when the file is missing or nothing could be read.
    std::optional<QVariant> value;
    // The file exists but did not read whole (or its root is not of the
    // wanted kind).
    bool damaged = false;
    // Where the damaged file now is; "" when there was nothing to keep.
    QString kept_aside;
    // The caller may write the file: it was fine, missing, or its damaged
    // form is safe beside it.
    bool may_write() const { return !damaged || !kept_aside.isEmpty(); }
};
// Reads path for a caller that is going to write it back. A file that does
// not read whole is kept aside first (keep_aside), so the write that follows
// replaces nothing that is lost; the caller builds the new document on what
// could be salvaged, giving defaults only to what was unreadable. root_type,
// when given (QMetaType::QVariantMap, QVariantList), is the kind of root the
// caller needs: another kind counts as damaged and salvages nothing. An
// empty file counts as missing: it holds nothing to keep.
PlistForRewrite read_plist_for_rewrite(const QString& path, int root_type = QMetaType::UnknownType);

QByteArray plist_bytes(const QVariant& value);
// atomic: written to a temporary file and renamed over the old one, so a
// crash leaves the old file or the new one, never half of one. Makes the
// folder when missing (make_path: only its owner may enter it); the file
// can be read and written by its owner only.
bool write_plist(const QString& path, const QVariant& value, bool atomic = true);

}  // namespace qv::plat
