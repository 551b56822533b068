/*
 * Parses XML with a streaming reader into nested QVariantMaps. A stack of path levels points at
 * the element currently open. Each start tag adds that element's attribute map to its parent. Text
 * is attached under "text" when the element closes. Too deep a nesting or any reader error gives
 * no result.
 */
#include "app/shell/common/QVXMLReader.h"

#include <QXmlStreamReader>
#include <vector>

namespace {

// Deeper documents are refused: the stack of dictionaries must stay bounded.
constexpr size_t k_max_depth = 256;

// A path of keys into the root: each level names the element and, for an
// array, which entry.
struct Level {
    QString name;
    int index;  // -1: a dictionary entry
};

// Walks from the root along the path and returns the map of the innermost open element. A named
// entry is followed directly, and an indexed one through that entry's list.
QVariantMap* at(QVariantMap& root, const std::vector<Level>& path) {
    QVariantMap* m = &root;
    for (const Level& l : path) {
        QVariant& v = (*m)[l.name];
        if (l.index < 0) {
            m = reinterpret_cast<QVariantMap*>(v.data());
        } else {
            auto* list = reinterpret_cast<QVariantList*>(v.data());
            m = reinterpret_cast<QVariantMap*>((*list)[l.index].data());
        }
    }
    return m;
}

}  // namespace

std::optional<QVariantMap> QVXMLReader::dictionaryForXMLData(const QByteArray& data,
                                                             QString* error) {
    QXmlStreamReader r(data);
    QVariantMap root;
    std::vector<Level> path;
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Nesting beyond 256 levels raises a reader error, so the function returns nullopt
            // instead of a partial map.
            if (path.size() >= k_max_depth) {
                r.raiseError("document nested too deeply");
                break;
            }
            QVariantMap attrs;
            for (const QXmlStreamAttribute& a : r.attributes())
                attrs.insert(a.name().toString(), a.value().toString());
            QVariantMap* top = at(root, path);
            const QString name = r.name().toString();
            Level level{name, -1};
            // A repeated name turns the single map into a list of maps. For example, a third
            // <item> under one parent yields a list of three with index 2, so later children land
            // in the newest entry.
            if (top->contains(name)) {
                QVariant& existing = (*top)[name];
                QVariantList list;
                if (existing.typeId() == QMetaType::QVariantList)
                    list = existing.toList();
                else
                    list.push_back(existing);
                list.push_back(attrs);
                level.index = static_cast<int>(list.size()) - 1;
                existing = list;
            } else {
                top->insert(name, attrs);
            }
            // The new level is pushed only after the element is stored, so that at() can reach it
            // through the parent.
            path.push_back(level);
        } else if (r.isCharacters()) {
            // Characters are gathered across chunks until the next end tag.
            text += r.text();
        } else if (r.isEndElement()) {
            // Text gathered since the previous end tag is stored on the element now closing. An
            // element with no text gets no "text" key.
            if (!text.isEmpty()) {
                at(root, path)->insert("text", text);
                text.clear();
            }
            path.pop_back();
        }
    }
    if (r.hasError()) {
        if (error != nullptr) *error = r.errorString();
        return std::nullopt;
    }
    return root;
}

// The text is encoded as UTF-8 and parsed like raw data.
std::optional<QVariantMap> QVXMLReader::dictionaryForXMLString(const QString& text,
                                                               QString* error) {
    return dictionaryForXMLData(text.toUtf8(), error);
}
