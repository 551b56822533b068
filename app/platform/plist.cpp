/*
 * Reads and writes XML property lists as QVariant trees: arrays become QVariantList, dicts
 * QVariantMap, and leaves bool, qlonglong, double, UTC QDateTime, QByteArray or QString.
 * parse_plist accepts a document only if every element reads, and salvage_plist falls back to
 * keeping what reads of a top-level array or dict. read_plist_for_rewrite uses both on a file
 * about to be rewritten, renaming a damaged file aside and returning any salvaged value of the
 * expected root type. write_plist serializes through plist_bytes and writes owner-only, atomically
 * through QSaveFile when asked.
 */
#include "app/platform/plist.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "app/platform/app_paths.h"

namespace qv::plat {
namespace {

// Nesting deeper than this is refused rather than followed: a hostile file
// must not exhaust the stack.
constexpr int k_max_depth = 64;

// Damaged copies kept beside one file within the same second before keeping
// another is given up: a file damaged again and again must not fill the
// folder.
constexpr int k_max_kept_per_second = 100;

constexpr QFileDevice::Permissions k_owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<QVariant> read_value(QXmlStreamReader& r, int depth);

// Entered with the reader on <array>; readNextStartElement returns false at </array>, and any item
// that fails fails the whole array.
std::optional<QVariant> read_array(QXmlStreamReader& r, int depth) {
    QVariantList list;
    while (r.readNextStartElement()) {
        auto v = read_value(r, depth + 1);
        if (!v) return std::nullopt;
        list.push_back(*v);
    }
    if (r.hasError()) return std::nullopt;
    return QVariant(list);
}

// Strict key-then-value pairs: a non-key element, or a key with no element after it, fails the
// dict. A repeated key keeps its last value.
std::optional<QVariant> read_dict(QXmlStreamReader& r, int depth) {
    QVariantMap map;
    while (r.readNextStartElement()) {
        if (r.name() != u"key") return std::nullopt;
        const QString key = r.readElementText();
        if (!r.readNextStartElement()) return std::nullopt;
        auto v = read_value(r, depth + 1);
        if (!v) return std::nullopt;
        map.insert(key, *v);
    }
    if (r.hasError()) return std::nullopt;
    return QVariant(map);
}

std::optional<QVariant> read_value(QXmlStreamReader& r, int depth) {
    // The root is read at depth 0 and each level inside a container adds one, so a value at depth
    // 65 fails along with every container around it.
    if (depth > k_max_depth) return std::nullopt;
    const auto name = r.name();
    if (name == u"array") return read_array(r, depth);
    if (name == u"dict") return read_dict(r, depth);
    if (name == u"true" || name == u"false") {
        const bool b = name == u"true";
        // <true/> and <false/> carry no text; skipping moves past their end so the caller's next
        // readNextStartElement finds the sibling.
        r.skipCurrentElement();
        return QVariant(b);
    }
    // readElementText reads through the end tag and reports an error for a child element, which
    // fails the value here.
    const QString text = r.readElementText();
    if (r.hasError()) return std::nullopt;
    if (name == u"string") return QVariant(text);
    if (name == u"integer") {
        bool ok = false;
        // Empty text, non-numeric text or text beyond 64 bits fails.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    if (name == u"real") {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    if (name == u"date") {
        QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        // Kept in UTC, so a date with an offset such as +02:00 is shifted two hours back and keeps
        // its instant.
        return QVariant(d.toUTC());
    }
    if (name == u"data") {
        // simplified() turns each run of whitespace, including line breaks and indents, into one
        // blank and remove() drops those blanks, so the decoder sees one unbroken run.
        auto decoded = QByteArray::fromBase64Encoding(text.simplified().remove(' ').toLatin1());
        if (!decoded) return std::nullopt;
        return QVariant(*decoded);
    }
    return std::nullopt;
}

bool is_container(QStringView name) {
    return name == u"array" || name == u"dict";
}

// An array's meaning hangs on the positions of its items, so only the items
// before the damage are kept; a dictionary also keeps the entries after a
// value that does not read, as long as the document still makes sense.
QVariant salvage_array(QXmlStreamReader& r) {
    QVariantList list;
    while (r.readNextStartElement()) {
        // Items are read at depth 1, as children of the root; the first item that fails ends the
        // list.
        auto v = read_value(r, 1);
        if (!v) break;
        list.push_back(*v);
    }
    return list;
}

QVariant salvage_dict(QXmlStreamReader& r) {
    QVariantMap map;
    while (r.readNextStartElement()) {
        if (r.name() != u"key") break;
        const QString key = r.readElementText();
        // A malformed key or a key with no value after it ends the salvage.
        if (r.hasError() || !r.readNextStartElement()) break;
        // Noted before reading: a failed leaf has been read to its end tag, so the next entry can
        // still be found, while a failed container may stop midway inside itself.
        const bool leaf = !is_container(r.name());
        auto v = read_value(r, 1);
        if (v) {
            map.insert(key, *v);
            continue;
        }
        // A leaf that did not read was still read to its end: go on.
        if (r.hasError() || !leaf) break;
    }
    return map;
}

void write_value(QXmlStreamWriter& w, const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            w.writeStartElement("array");
            for (const QVariant& item : v.toList()) write_value(w, item);
            w.writeEndElement();
            break;
        }
        case QMetaType::QVariantMap: {
            w.writeStartElement("dict");
            const QVariantMap map = v.toMap();
            // QVariantMap iterates in key order, so keys are written sorted whatever order they
            // were read in.
            for (auto it = map.begin(); it != map.end(); ++it) {
                w.writeTextElement("key", it.key());
                write_value(w, it.value());
            }
            w.writeEndElement();
            break;
        }
        case QMetaType::Bool:
            w.writeEmptyElement(v.toBool() ? "true" : "false");
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // Every integer width is written as one <integer> and reads back as qlonglong.
            w.writeTextElement("integer", QString::number(v.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // 17 significant digits are enough for a double to read back as the same value.
            w.writeTextElement("real", QString::number(v.toDouble(), 'g', 17));
            break;
        case QMetaType::QDateTime:
            // Written to the second in UTC with a Z, a form the ISO parse in read_value accepts.
            w.writeTextElement("date", v.toDateTime().toUTC().toString("yyyy-MM-ddTHH:mm:ssZ"));
            break;
        case QMetaType::QByteArray:
            w.writeTextElement("data", QString::fromLatin1(v.toByteArray().toBase64()));
            break;
        default:
            // Any other type, QString included, is written through toString; a type with no
            // conversion writes an empty string.
            w.writeTextElement("string", v.toString());
            break;
    }
}

}  // namespace

std::optional<QVariant> parse_plist(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    // The document must open with <plist>, and its first child is the root value; nothing after
    // that root is read.
    if (!r.readNextStartElement() || r.name() != u"plist") return std::nullopt;
    if (!r.readNextStartElement()) return std::nullopt;
    auto v = read_value(r, 0);
    if (!v || r.hasError()) return std::nullopt;
    return v;
}

std::optional<QVariant> read_plist(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return parse_plist(f.readAll());
}

std::optional<QVariant> salvage_plist(const QByteArray& xml) {
    if (auto whole = parse_plist(xml)) return whole;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != u"plist") return std::nullopt;
    if (!r.readNextStartElement()) return std::nullopt;
    // Only an array or dict root can be partly kept; a damaged leaf root yields nothing.
    if (r.name() == u"array") return salvage_array(r);
    if (r.name() == u"dict") return salvage_dict(r);
    return std::nullopt;
}

QString keep_aside(const QString& path) {
    // The name is the path, ".damaged-" and the UTC time to the second; later copies in the same
    // second add -2, -3, and so on up to -100.
    const QString base =
        path + ".damaged-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
    for (int n = 1; n <= k_max_kept_per_second; ++n) {
        const QString name = n == 1 ? base : QString("%1-%2").arg(base).arg(n);
        // QFile::rename never replaces an existing file, so two copies kept
        // in the same second do not overwrite each other.
        if (QFileInfo::exists(name)) continue;
        if (QFile::rename(path, name)) return name;
        // A failed rename with the file gone leaves nothing to keep aside.
        if (!QFileInfo::exists(path)) return QString();
    }
    return QString();
}

PlistForRewrite read_plist_for_rewrite(const QString& path, int root_type) {
    PlistForRewrite out;
    QFile f(path);
    // A missing file or an empty one returns out untouched rather than counting as damage.
    if (!f.exists()) return out;
    QByteArray bytes;
    const bool opened = f.open(QIODevice::ReadOnly);
    if (opened) {
        bytes = f.readAll();
        f.close();
        if (bytes.isEmpty()) return out;
    }
    // UnknownType accepts any root; otherwise the root's type must match, so a list read where a
    // QVariantMap is wanted does not fit.
    const auto fits = [root_type](const std::optional<QVariant>& v) {
        return v && (root_type == QMetaType::UnknownType || v->typeId() == root_type);
    };
    if (opened) {
        auto whole = parse_plist(bytes);
        if (fits(whole)) {
            out.value = std::move(whole);
            return out;
        }
        // Salvage runs only on a document that does not parse; one that parses with the wrong root
        // type is kept aside with no value.
        if (!whole) {
            auto part = salvage_plist(bytes);
            if (fits(part)) out.value = std::move(part);
        }
    }
    // Also reached for a file that exists but does not open: it still counts as damaged and
    // keep_aside tries to move it.
    out.damaged = true;
    out.kept_aside = keep_aside(path);
    return out;
}

QByteArray plist_bytes(const QVariant& value) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1);  // tabs, as the phone writes them
    w.writeStartDocument();
    w.writeDTD(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    w.writeStartElement("plist");
    w.writeAttribute("version", "1.0");
    write_value(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool write_plist(const QString& path, const QVariant& value, bool atomic) {
    // The folder is made first, since neither QSaveFile nor QFile creates missing directories.
    if (!make_path(QFileInfo(path).absolutePath())) return false;
    const QByteArray bytes = plist_bytes(value);
    if (atomic) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        // The temporary file takes the old file's mode, or the umask's for a
        // new one: the stored accounts and settings are the user's alone.
        if (!f.setPermissions(k_owner_only)) return false;
        // An uncommitted QSaveFile is discarded when destroyed, so on any failure here the old
        // file stays as it was.
        if (f.write(bytes) != bytes.size()) return false;
        return f.commit();
    }
    QFile f(path);
    // Opened in place and truncated. The mode given to open applies only to a file it creates, so
    // setPermissions then sets the mode of an existing one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, k_owner_only)) return false;
    if (!f.setPermissions(k_owner_only)) return false;
    return f.write(bytes) == bytes.size();
}

}  // namespace qv::plat
