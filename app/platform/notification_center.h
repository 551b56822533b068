#pragma once
// Notifications between screens by name ("ProjectTreeNodeExpandClicked",
// "RecordTreeNodeExpandClicked", "kDeviceChangedNotification", the
// reachability change): post() calls every observer of the name at once, on
// the posting thread, with the object. An observer goes with its owner.

#include <QObject>
#include <QString>
#include <functional>

namespace qv::plat {

class NotificationCenter {
public:
    using Observer = std::function<void(QObject* object)>;
    static NotificationCenter& defaultCenter();

    // Observes name until owner is destroyed or removed.
    void addObserver(QObject* owner, const QString& name, Observer fn);
    void removeObserver(QObject* owner, const QString& name = QString());
    void post(const QString& name, QObject* object = nullptr);

    struct Entry;  // one observer (kept in the .cpp)

private:
    NotificationCenter() = default;
};

}  // namespace qv::plat
