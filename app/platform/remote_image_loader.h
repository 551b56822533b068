#pragma once
// The one queue of picture loads in the process, on the UI thread, and its
// cache of the pictures' bytes by address.
//
//   load(address, waiter)   one load per address; later waiters join it
//     waiting:   a free place goes to the load whose waiters rank highest
//                (a load asked First, then one a view shows on screen now),
//                among equals to the oldest; cached bytes need a decoding
//                place, anything else a fetching place
//     fetching:  a GET on a socket of its own (RemoteImageFetch, on this
//                thread), raced by a time-out on the platform clock armed
//                when it starts
//     decoding:  the bytes decoded on a worker with a bounded reader; the
//                UI thread caches bytes that decode, then calls every
//                waiter still wanted
//   forget(address)         looks again whether anybody wants the load: a
//                           waiting one nobody wants is dropped, a fetching
//                           one is aborted and its place taken by the next
//
// A waiter's requester going (or a view asking for another address) calls
// forget() for it, queued, so a load nobody wants gives its place up at once
// and not at its time-out. Each load carries an id: a late answer of a load
// that was dropped meanwhile never reaches a newer load of that address.

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv::plat {

class RemoteImageFetch;
class TimeoutRace;

class RemoteImageLoader : public QObject {
public:
    struct Waiter {
        // Whether the picture is still wanted (its requester lives and, for
        // a view, still shows this address).
        std::function<bool()> wanted;
        // Whether the requester shows on screen now; empty: never.
        std::function<bool()> on_screen;
        // Before every other waiting load (the picture the user opened).
        bool first = false;
        std::function<void(const QImage&)> done;
        // The requester whose destruction makes the load look again at who
        // still wants it; null for none.
        QObject* requester = nullptr;
    };

    // One per process; never destroyed, so a reply or a decode finishing
    // during exit still finds it.
    static RemoteImageLoader& instance();

    // done runs later on this thread with the picture, or with a null image
    // when the load fails; never while the waiter is not wanted. A refused
    // address answers at once.
    void load(const QString& address, Waiter waiter);
    // Queued: drops the load of address when nobody wants it any more.
    void forget_later(const QString& address);

    bool cached(const QString& address) const { return cache_.contains(address); }
    void clear() { cache_.clear(); }

private:
    enum class Stage { Waiting, Fetching, Decoding };
    struct Entry {
        Waiter waiter;
        QMetaObject::Connection gone;
    };
    struct Load {
        quint64 id = 0;
        Stage stage = Stage::Waiting;
        std::vector<Entry> entries;
        QPointer<RemoteImageFetch> fetch;
        std::shared_ptr<TimeoutRace> race;
    };

    RemoteImageLoader();

    void forget(const QString& address);
    // Drops the entries nobody wants; true when some are left.
    bool prune(Load& load);
    static int rank(const Load& load);
    void dispatch();
    void fetch(const QString& address, Load& load);
    void decode(const QString& address, Load& load, const QByteArray& bytes);
    void decoded(const QString& address, quint64 id, const QByteArray& bytes, const QImage& image);
    // A fetch that ended without bytes (failed, timed out): its place is free.
    void fetch_failed(const QString& address, quint64 id);
    // The load's waiters still wanted, the load gone.
    std::vector<Waiter> take(const QString& address);
    static void deliver(std::vector<Waiter> waiters, const QImage& image);
    Load* find(const QString& address, quint64 id);

    QCache<QString, QByteArray> cache_;
    std::unordered_map<QString, Load> loads_;
    // Addresses of the waiting loads, in the order asked.
    std::deque<QString> waiting_;
    quint64 next_id_ = 1;
    int fetching_ = 0;
    int decoding_ = 0;
};

}  // namespace qv::plat
