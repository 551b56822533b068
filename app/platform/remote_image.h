#pragma once
// Pictures from the platform's web addresses (alarm snapshots, patrol
// pictures), loaded without blocking the UI thread and kept in a small
// per-process cache by address.
//
//   UI thread:  load_remote_image(address, receiver, done)
//               cache hit -> done(image) at once
//               else the load waits its turn when k_remote_image_max_running
//               loads already run (first come first served; dropped unfetched
//               when nobody wants it any more by then), then a GET on a
//               socket of its own (RemoteImageFetch, also on the UI thread,
//               event driven), raced by a time-out on the platform clock
//               armed when it starts; the header and the body are capped as
//               they arrive and the connection is closed with the answer
//   worker:     the body decoded with a bounded reader
//   UI thread:  image cached; done(image) when the receiver still lives,
//               done(QImage()) on a failure, nothing when it is gone; the
//               next waiting load starts
//
// Only http and https addresses are fetched, and a redirect is followed only
// to http or https on the first address's host and port (from https only to
// https): an address from a server reply must never make the client read a
// local file, speak another protocol, drop its encryption or reach another
// machine on its own network.

#include <QImage>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;

namespace qv::plat {

// A picture body larger than this is refused: the platform's pictures are
// camera snapshots of some hundred KiB, and a bigger body is either not a
// picture or meant to exhaust memory.
inline constexpr qint64 k_remote_image_max_bytes = qint64{4} * 1024 * 1024;
// A load that has not finished by then is given up, so a stalled or
// trickling server cannot hold a row's placeholder forever.
inline constexpr std::chrono::seconds k_remote_image_timeout{30};
// What the decoder may allocate (MiB): a small compressed body can announce
// huge dimensions; 64 MiB covers 4096 x 4096 RGBA.
inline constexpr int k_remote_image_alloc_mib = 64;
// Redirects followed at most, each within the first address's server.
inline constexpr int k_remote_image_max_redirects = 5;
// Loads running at once in the whole process; the others wait. A list of
// alarms starts one per row, and each running load may hold a body of up to
// k_remote_image_max_bytes and its decoded picture: a hundred at once cost
// hundreds of MiB and seconds of the UI thread, and show nothing sooner than
// a handful in turn, which is all a screen shows at a time.
inline constexpr int k_remote_image_max_running = 4;
// Decoded pictures kept by address (bytes of pixels).
inline constexpr qint64 k_remote_image_cache_bytes = qint64{48} * 1024 * 1024;

// True for an absolute http or https address with a host.
bool remote_image_address_ok(const QString& address);

// Loads the picture at address; done runs on the UI thread with the image,
// or with a null image when the address is refused or the load fails, and
// never once receiver is gone (a load still waiting its turn when its
// receivers are gone is not fetched). Call on the UI thread.
void load_remote_image(const QString& address, QObject* receiver,
                       std::function<void(const QImage&)> done);

// The cached picture of address, if any.
std::optional<QImage> cached_remote_image(const QString& address);
void clear_remote_image_cache();

// Shows placeholder on label (scaled to it) and then the picture of address
// when it arrives; a failed load leaves the placeholder. A later call on the
// same label wins over an earlier load still running, and an earlier load
// still waiting its turn is not fetched for this label. The label's property
// "remoteImageLoaded" turns true when the picture is shown.
void show_remote_image(QLabel* label, const QString& address, const QImage& placeholder);

// The picture shown until a row's remote picture arrives.
QImage remote_image_placeholder();

}  // namespace qv::plat
