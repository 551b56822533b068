#include "app/platform/remote_image.h"

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <deque>
#include <vector>

#include "app/platform/background.h"
#include "app/platform/bundle.h"
#include "app/platform/remote_image_fetch.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

namespace {

bool web_scheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Formats a camera or the platform serves; anything else the reader might
// know (vector or container formats) is not decoded from the network.
bool picture_format(const QByteArray& format) {
    static const QList<QByteArray> allowed{"jpeg", "jpg", "png", "gif", "bmp"};
    return allowed.contains(format.toLower());
}

// Runs on a worker: a null image when the bytes are no picture we take.
QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(k_remote_image_alloc_mib);
    if (!picture_format(reader.format())) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

struct Waiter {
    // Whether the picture is still wanted: its receiver lives (and, for a
    // label, still shows this address).
    std::function<bool()> wanted;
    std::function<void(const QImage&)> done;
};

// One per process, on the UI thread; never destroyed, so a reply finishing
// during exit still finds it.
class Loader : public QObject {
public:
    static Loader& instance() {
        static Loader* loader = new Loader;
        return *loader;
    }

    std::optional<QImage> cached(const QString& address) {
        if (QImage* hit = cache_.object(address)) return *hit;
        return std::nullopt;
    }
    void clear() { cache_.clear(); }

    void load(const QString& address, Waiter waiter) {
        if (auto hit = cached(address)) {
            waiter.done(*hit);
            return;
        }
        if (!remote_image_address_ok(address)) {
            waiter.done(QImage());
            return;
        }
        auto pending = waiting_.find(address);
        if (pending != waiting_.end()) {  // one request per address at a time
            pending->push_back(std::move(waiter));
            return;
        }
        waiting_[address].push_back(std::move(waiter));
        if (running_ < k_remote_image_max_running)
            start(address);
        else
            queued_.push_back(address);
    }

private:
    Loader() { cache_.setMaxCost(static_cast<qsizetype>(k_remote_image_cache_bytes / 1024)); }

    // Starts waiting loads, oldest first, while there is room; a load that
    // nobody wants any more goes without a request.
    void start_waiting() {
        while (running_ < k_remote_image_max_running && !queued_.empty()) {
            const QString address = queued_.front();
            queued_.pop_front();
            auto pending = waiting_.find(address);
            if (pending == waiting_.end()) continue;
            std::erase_if(*pending, [](const Waiter& w) { return !w.wanted(); });
            if (pending->empty()) {
                waiting_.erase(pending);
                continue;
            }
            start(address);
        }
    }

    // The time-out is armed here, so a load's time is counted from its
    // start, not from its place in the queue.
    void start(const QString& address) {
        ++running_;
        const QUrl url(address, QUrl::StrictMode);
        auto fetch = std::make_shared<QPointer<RemoteImageFetch>>();
        auto race = TimeoutRace::start(k_remote_image_timeout, [this, fetch, address] {
            if (*fetch) (*fetch)->cancel();  // closes the connection now
            finish(address, QImage());
        });
        *fetch = new RemoteImageFetch(
            url,
            [this, race, address](const QByteArray& bytes) {
                if (!race->claim()) return;  // the time-out already answered
                if (bytes.isNull()) {
                    finish(address, QImage());
                    return;
                }
                run_in_background([this, address, bytes] {
                    QImage image = decode(bytes);
                    post([this, address, image = std::move(image)] { finish(address, image); });
                });
            },
            this);
        (*fetch)->start();
    }

    void finish(const QString& address, const QImage& image) {
        if (!image.isNull())
            cache_.insert(address, new QImage(image),
                          static_cast<qsizetype>(std::max<qint64>(1, image.sizeInBytes() / 1024)));
        std::vector<Waiter> waiters = waiting_.take(address);
        --running_;
        for (Waiter& w : waiters)
            if (w.wanted()) w.done(image);
        start_waiting();
    }

    QCache<QString, QImage> cache_;
    // Running and queued loads by address, with whoever waits for each.
    QHash<QString, std::vector<Waiter>> waiting_;
    // Addresses waiting for a free place, in the order asked.
    std::deque<QString> queued_;
    int running_ = 0;
};

const char* const k_address_property = "remoteImageAddress";
const char* const k_loaded_property = "remoteImageLoaded";

void put_scaled(QLabel* label, const QImage& image) {
    if (image.isNull()) {
        label->clear();
        return;
    }
    const QSize room = label->size().isEmpty() ? image.size() : label->size();
    label->setPixmap(QPixmap::fromImage(
        image.scaled(room, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(QPoint(0, 0), room))));
}

}  // namespace

bool remote_image_address_ok(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && web_scheme(url) && !url.host().isEmpty();
}

void load_remote_image(const QString& address, QObject* receiver,
                       std::function<void(const QImage&)> done) {
    assert_ui_thread("load_remote_image");
    // Without a receiver the caller always wants the answer.
    std::function<bool()> wanted = [] { return true; };
    if (receiver != nullptr)
        wanted = [guard = QPointer<QObject>(receiver)] { return !guard.isNull(); };
    Loader::instance().load(address, Waiter{std::move(wanted), std::move(done)});
}

std::optional<QImage> cached_remote_image(const QString& address) {
    return Loader::instance().cached(address);
}

void clear_remote_image_cache() {
    Loader::instance().clear();
}

void show_remote_image(QLabel* label, const QString& address, const QImage& placeholder) {
    assert_ui_thread("show_remote_image");
    label->setProperty(k_address_property, address);
    label->setProperty(k_loaded_property, false);
    label->setText(QString());
    put_scaled(label, placeholder);
    QPointer<QLabel> view(label);
    // A newer call on the same label asks for another picture: this one is
    // no longer wanted there.
    auto wanted = [view, address] {
        return view && view->property(k_address_property).toString() == address;
    };
    Loader::instance().load(address, Waiter{wanted, [view, wanted](const QImage& image) {
                                                if (image.isNull() || !wanted()) return;
                                                put_scaled(view, image);
                                                view->setProperty(k_loaded_property, true);
                                            }});
}

QImage remote_image_placeholder() {
    return QImage(bundle_file(QStringLiteral("message_list_tolvinyun_bg.png")));
}

}  // namespace qv::plat
