/*
 * Keeps every observer as a shared Entry in one process-wide list guarded by one mutex.
 * addObserver appends, and removeObserver marks and unlinks the matching entries. post copies the
 * entries of the name out under the lock and then calls them with the lock released. A copied
 * target outlives its unlinking because it is shared, and its removed flag keeps a callback that
 * was removed mid-post from running.
 */
#include "app/platform/notification_center.h"

#include <QPointer>
#include <list>
#include <mutex>

namespace qv::plat {

struct NotificationCenter::Entry {
    // A QPointer reads null once the owner is destroyed, and post then drops the entry.
    QPointer<QObject> owner;
    QString name;
    Observer fn;
    bool removed = false;
};

namespace {
std::mutex& center_mutex() {
    static std::mutex m;
    return m;
}
std::list<std::shared_ptr<NotificationCenter::Entry>>& entries() {
    static std::list<std::shared_ptr<NotificationCenter::Entry>> e;
    return e;
}
}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Observer fn) {
    auto e = std::make_shared<Entry>();
    e->owner = owner;
    e->name = name;
    e->fn = std::move(fn);
    std::lock_guard lock(center_mutex());
    entries().push_back(std::move(e));
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    std::lock_guard lock(center_mutex());
    for (auto it = entries().begin(); it != entries().end();) {
        // An empty name removes every observer of the owner.
        if ((*it)->owner == owner && (name.isEmpty() || (*it)->name == name)) {
            (*it)->removed = true;
            it = entries().erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::post(const QString& name, QObject* object) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(center_mutex());
        for (auto it = entries().begin(); it != entries().end();) {
            if ((*it)->owner.isNull()) {
                it = entries().erase(it);  // the owner went: so does its observer
                continue;
            }
            if ((*it)->name == name) targets.push_back(*it);
            ++it;
        }
    }
    // Called without the lock: an observer may add, remove or post.
    for (const auto& e : targets)
        if (!e->removed && !e->owner.isNull()) e->fn(object);
}

}  // namespace qv::plat
