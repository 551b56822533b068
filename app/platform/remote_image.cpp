/*
 * Connects Qt views to the shared RemoteImageLoader. Each request carries a wanted check that
 * decides whether its result still matters. For a label, that check compares the address stored in
 * a dynamic property, so a later call with another address drops the earlier result.
 * show_remote_image also keeps loaded and pending flags on the label to skip repeated calls,
 * releases the old address, and reports visibility so on-screen rows go first.
 */
#include "app/platform/remote_image.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>

#include "app/platform/bundle.h"
#include "app/platform/remote_image_loader.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

namespace {

bool web_scheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

const char* const k_address_property = "remoteImageAddress";
const char* const k_loaded_property = "remoteImageLoaded";
// True while the label's load of its address runs or waits.
const char* const k_pending_property = "remoteImagePending";

void put_scaled(QLabel* label, const QImage& image) {
    if (image.isNull()) {
        label->clear();
        return;
    }
    // A label not yet laid out (empty size) gets the image at its own size. Expanding fills the
    // room and copy crops from the top-left: a 400x300 image in a 200x200 label scales to 267x200
    // and keeps its left 200 columns.
    const QSize room = label->size().isEmpty() ? image.size() : label->size();
    label->setPixmap(QPixmap::fromImage(
        image.scaled(room, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(QPoint(0, 0), room))));
}

// Shown on screen now: visible, in a window, and not scrolled out of its
// list nor covered by an opaque sibling (the full-screen picture).
bool on_screen(const QWidget* view) {
    // visibleRegion is empty when the label is clipped away by its scroll area or lies beneath an
    // opaque sibling.
    return view->isVisible() && !view->visibleRegion().isEmpty();
}

}  // namespace

bool remote_image_address_ok(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && web_scheme(url) && !url.host().isEmpty();
}

void load_remote_image(const QString& address, QObject* receiver,
                       std::function<void(const QImage&)> done, RemoteImageTurn turn) {
    assert_ui_thread("load_remote_image");
    // Without a receiver the caller always wants the answer.
    std::function<bool()> wanted = [] { return true; };
    if (receiver != nullptr)
        wanted = [guard = QPointer<QObject>(receiver)] { return !guard.isNull(); };
    RemoteImageLoader::instance().load(address, {.wanted = std::move(wanted),
                                                 .first = turn == RemoteImageTurn::First,
                                                 .done = std::move(done),
                                                 .requester = receiver});
}

bool remote_image_cached(const QString& address) {
    return RemoteImageLoader::instance().cached(address);
}

void clear_remote_image_cache() {
    RemoteImageLoader::instance().clear();
}

void show_remote_image(QLabel* label, const QString& address, const QImage& placeholder) {
    assert_ui_thread("show_remote_image");
    const QString before = label->property(k_address_property).toString();
    // The call is skipped only while the same address is loaded or pending. A failed load clears
    // pending and leaves loaded false, so asking again fetches it again.
    if (before == address && (label->property(k_loaded_property).toBool() ||
                              label->property(k_pending_property).toBool()))
        return;
    label->setProperty(k_address_property, address);
    label->setProperty(k_loaded_property, false);
    label->setProperty(k_pending_property, true);
    label->setText(QString());
    put_scaled(label, placeholder);
    auto& loader = RemoteImageLoader::instance();
    // The label no longer wants the picture it asked for before.
    if (!before.isEmpty() && before != address) loader.forget_later(before);
    QPointer<QLabel> view(label);
    auto wanted = [view, address] {
        return view && view->property(k_address_property).toString() == address;
    };
    loader.load(address, {.wanted = wanted,
                          .on_screen = [view] { return view && on_screen(view); },
                          .done =
                              [view, wanted](const QImage& image) {
                                  // wanted also fails for a deleted label, so view is valid below.
                                  // A null image only clears pending and leaves the placeholder
                                  // showing.
                                  if (!wanted()) return;
                                  view->setProperty(k_pending_property, false);
                                  if (image.isNull()) return;
                                  put_scaled(view, image);
                                  view->setProperty(k_loaded_property, true);
                              },
                          .requester = label});
}

QImage remote_image_placeholder() {
    return QImage(bundle_file(QStringLiteral("message_list_tolvinyun_bg.png")));
}

}  // namespace qv::plat
