#pragma once
// The threads of this process as the kernel counts them (/proc/self/task):
// which exist, what they are called and how often each has gone to sleep
// and woken up again. A screen that was left must give back every thread
// it started, and what stays must sleep: a thread that keeps waking on an
// idle application is a poll that costs the user's CPU for nothing.

#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <map>
#include <set>

namespace qv::test {

// Long enough for a poll to show: a thread that polls wakes several times
// a second.
inline constexpr int k_idle_window_ms = 2000;
// A left screen's threads end once their last call returns; under a
// sanitizer on a loaded machine that can take seconds.
inline constexpr int k_threads_back_ms = 60000;

struct ThreadSample {
    QString name;
    // Times the thread blocked of its own accord (and so woke up again).
    long long wakeups = 0;
};

// Thread id -> its sample; threads that end while this reads are left out.
inline std::map<pid_t, ThreadSample> process_threads() {
    std::map<pid_t, ThreadSample> out;
    const QStringList ids = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        const QString dir = "/proc/self/task/" + id;
        QFile comm(dir + "/comm"), status(dir + "/status");
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
        ThreadSample s;
        s.name = QString::fromUtf8(comm.readAll()).trimmed();
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                s.wakeups = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        out.emplace(static_cast<pid_t>(id.toInt()), s);
    }
    return out;
}

inline std::set<pid_t> thread_ids(const std::map<pid_t, ThreadSample>& threads) {
    std::set<pid_t> ids;
    for (const auto& [id, s] : threads) ids.insert(id);
    return ids;
}

// The threads of now that are not among those of before, by name, for a
// failure message ("llvmpipe-0 SDLHotplugALSA").
inline QString threads_not_in(const std::map<pid_t, ThreadSample>& now,
                              const std::set<pid_t>& before) {
    QString names;
    for (const auto& [id, s] : now)
        if (!before.count(id)) names += (names.isEmpty() ? "" : " ") + s.name;
    return names;
}

// The threads other than the calling (UI) one that woke between two
// samples: id -> name.
inline std::map<pid_t, QString> threads_that_woke(const std::map<pid_t, ThreadSample>& from,
                                                  const std::map<pid_t, ThreadSample>& to) {
    std::map<pid_t, QString> woke;
    const pid_t self = gettid();
    for (const auto& [id, s] : to) {
        if (id == self) continue;
        const auto was = from.find(id);
        if (was == from.end() || s.wakeups > was->second.wakeups) woke.emplace(id, s.name);
    }
    return woke;
}

// "name (id) name (id)", for a failure message.
inline QString thread_names(const std::map<pid_t, QString>& threads) {
    QString names;
    for (const auto& [id, name] : threads)
        names += (names.isEmpty() ? "" : " ") + name + " (" + QString::number(id) + ")";
    return names;
}

}  // namespace qv::test
