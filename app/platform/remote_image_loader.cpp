#include "app/platform/remote_image_loader.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "app/platform/background.h"
#include "app/platform/remote_image.h"
#include "app/platform/remote_image_fetch.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

namespace {

// Formats a camera or the platform serves; anything else the reader might
// know (vector or container formats) is not decoded from the network.
bool served_picture_format(const QByteArray& format) {
    static const QList<QByteArray> allowed{"jpeg", "jpg", "png", "gif", "bmp"};
    return allowed.contains(format.toLower());
}

// Runs on a worker: a null image when the bytes are no picture we take.
QImage decode_picture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(k_remote_image_alloc_mib);
    if (!served_picture_format(reader.format())) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

qsizetype cost_of(const QByteArray& bytes) {
    return std::max<qsizetype>(1, bytes.size() / 1024);
}

}  // namespace

RemoteImageLoader& RemoteImageLoader::instance() {
    static RemoteImageLoader* loader = new RemoteImageLoader;
    return *loader;
}

RemoteImageLoader::RemoteImageLoader() {
    cache_.setMaxCost(static_cast<qsizetype>(k_remote_image_cache_bytes / 1024));
}

void RemoteImageLoader::load(const QString& address, Waiter waiter) {
    if (!remote_image_address_ok(address)) {
        waiter.done(QImage());
        return;
    }
    auto [at, fresh] = loads_.try_emplace(address);
    Load& load = at->second;
    if (fresh) {
        load.id = next_id_++;
        waiting_.push_back(address);
    }
    Entry entry{std::move(waiter), {}};
    if (entry.waiter.requester != nullptr) {
        // Its wanted() may still read the requester as alive while it is
        // being destroyed: the look again is queued.
        entry.gone = connect(entry.waiter.requester, &QObject::destroyed, this,
                             [this, address] { forget_later(address); });
    }
    load.entries.push_back(std::move(entry));
    // Only a free place of the kind this load needs can change anything: a
    // list asking for a hundred rows does not scan the queue a hundred times.
    if (fresh && (cache_.contains(address) ? decoding_ < k_remote_image_max_decoding
                                           : fetching_ < k_remote_image_max_running))
        dispatch();
}

void RemoteImageLoader::forget_later(const QString& address) {
    QMetaObject::invokeMethod(
        this, [this, address] { forget(address); }, Qt::QueuedConnection);
}

void RemoteImageLoader::forget(const QString& address) {
    const auto at = loads_.find(address);
    if (at == loads_.end() || prune(at->second)) return;
    Load& load = at->second;
    switch (load.stage) {
        case Stage::Waiting:
            std::erase(waiting_, address);
            loads_.erase(at);
            return;
        case Stage::Fetching:
            // The time-out is disarmed and the connection closed now: the
            // place goes to the next load at once.
            if (load.race) load.race->claim();
            if (load.fetch) load.fetch->cancel();
            loads_.erase(at);
            --fetching_;
            dispatch();
            return;
        case Stage::Decoding:
            return;  // a worker's decode cannot be stopped; it ends soon and caches
    }
}

bool RemoteImageLoader::prune(Load& load) {
    std::erase_if(load.entries, [](Entry& e) {
        if (e.waiter.wanted()) return false;
        disconnect(e.gone);
        return true;
    });
    return !load.entries.empty();
}

int RemoteImageLoader::rank(const Load& load) {
    int best = 0;
    for (const Entry& e : load.entries) {
        if (e.waiter.first) return 2;
        if (best == 0 && e.waiter.on_screen && e.waiter.on_screen()) best = 1;
    }
    return best;
}

// Gives every free place to the best waiting load that can use it; loads
// nobody wants go on the way.
void RemoteImageLoader::dispatch() {
    for (;;) {
        const bool fetch_room = fetching_ < k_remote_image_max_running;
        const bool decode_room = decoding_ < k_remote_image_max_decoding;
        if (!fetch_room && !decode_room) return;
        std::optional<std::size_t> best;
        int best_rank = -1;
        for (std::size_t i = 0; i < waiting_.size();) {
            const auto at = loads_.find(waiting_[i]);
            if (at == loads_.end() || !prune(at->second)) {
                if (at != loads_.end()) loads_.erase(at);
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const bool room = cache_.contains(waiting_[i]) ? decode_room : fetch_room;
            if (room) {
                const int r = rank(at->second);
                if (r > best_rank) {
                    best_rank = r;
                    best = i;
                }
            }
            ++i;
        }
        if (!best) return;
        const QString address = waiting_[*best];
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(*best));
        Load& load = loads_.at(address);
        if (const QByteArray* bytes = cache_.object(address))
            decode(address, load, *bytes);
        else
            fetch(address, load);
    }
}

// The time-out is armed here, so a load's time is counted from its start,
// not from its place in the queue.
void RemoteImageLoader::fetch(const QString& address, Load& load) {
    ++fetching_;
    load.stage = Stage::Fetching;
    const quint64 id = load.id;
    load.race = TimeoutRace::start(k_remote_image_timeout, [this, address, id] {
        if (Load* timed_out = find(address, id); timed_out && timed_out->fetch)
            timed_out->fetch->cancel();  // closes the connection now
        fetch_failed(address, id);
    });
    const std::shared_ptr<TimeoutRace> race = load.race;
    load.fetch = new RemoteImageFetch(
        QUrl(address, QUrl::StrictMode),
        [this, race, address, id](const QByteArray& bytes) {
            if (!race->claim()) return;  // the time-out or a drop answered already
            if (bytes.isNull()) {
                fetch_failed(address, id);
                return;
            }
            --fetching_;
            if (Load* fetched = find(address, id)) decode(address, *fetched, bytes);
            dispatch();
        },
        this);
    load.fetch->start();
}

void RemoteImageLoader::decode(const QString& address, Load& load, const QByteArray& bytes) {
    ++decoding_;
    load.stage = Stage::Decoding;
    load.fetch = nullptr;
    load.race.reset();
    const quint64 id = load.id;
    run_in_background([this, address, id, bytes] {
        QImage image = decode_picture(bytes);
        post([this, address, id, bytes, image = std::move(image)] {
            decoded(address, id, bytes, image);
        });
    });
}

void RemoteImageLoader::decoded(const QString& address, quint64 id, const QByteArray& bytes,
                                const QImage& image) {
    --decoding_;
    // Only bytes that make a picture are kept.
    if (!image.isNull()) cache_.insert(address, new QByteArray(bytes), cost_of(bytes));
    if (find(address, id) != nullptr) deliver(take(address), image);
    dispatch();
}

void RemoteImageLoader::fetch_failed(const QString& address, quint64 id) {
    --fetching_;
    if (find(address, id) != nullptr) deliver(take(address), QImage());
    dispatch();
}

std::vector<RemoteImageLoader::Waiter> RemoteImageLoader::take(const QString& address) {
    std::vector<Waiter> out;
    const auto at = loads_.find(address);
    if (at == loads_.end()) return out;
    prune(at->second);
    for (Entry& e : at->second.entries) {
        disconnect(e.gone);
        out.push_back(std::move(e.waiter));
    }
    loads_.erase(at);
    return out;
}

// One waiter's answer may end another's wish (a view it closes): each is
// asked again just before its answer.
void RemoteImageLoader::deliver(std::vector<Waiter> waiters, const QImage& image) {
    for (Waiter& w : waiters)
        if (w.wanted()) w.done(image);
}

RemoteImageLoader::Load* RemoteImageLoader::find(const QString& address, quint64 id) {
    const auto at = loads_.find(address);
    return at != loads_.end() && at->second.id == id ? &at->second : nullptr;
}

}  // namespace qv::plat
