#pragma once
// The phone's user defaults: small named values ("remoteRecordModeStatus",
// "PTZSpeed") kept in one property list under the application's home. Every
// write goes to disk at once, atomically; safe from any thread. A damaged
// file answers with what still reads of it; the next write keeps the damaged
// file aside and writes back the readable keys with the change.

#include <QString>
#include <QVariant>

namespace qv::plat {

class UserDefaults {
public:
    static UserDefaults& standard();

    bool has(const QString& key) const;
    // An invalid QVariant when unset.
    QVariant value(const QString& key) const;
    // "" when unset or not a text.
    QString string(const QString& key) const;
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QString path() const;
};

}  // namespace qv::plat
