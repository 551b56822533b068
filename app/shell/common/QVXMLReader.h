#pragma once
// A document read into nested dictionaries: each element a dictionary of its
// attributes under its name in its parent (repeated names become an array of
// dictionaries), its text under "text".

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

class QVXMLReader {
public:
    // Nothing on a parse error, which goes to *error when given.
    static std::optional<QVariantMap> dictionaryForXMLData(const QByteArray& data,
                                                           QString* error = nullptr);
    static std::optional<QVariantMap> dictionaryForXMLString(const QString& text,
                                                             QString* error = nullptr);
};
