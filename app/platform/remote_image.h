#pragma once
// Pictures from the platform's web addresses (alarm snapshots, patrol
// pictures), loaded without blocking the UI thread and kept in a small
// per-process cache of their bytes by address.
//
//   UI thread:  load_remote_image(address, receiver, done[, turn]) or
//               show_remote_image(label, address, placeholder)
//               the load waits its turn (RemoteImageLoader): at most
//               k_remote_image_max_running fetches and
//               k_remote_image_max_decoding decodes of cached bytes run at
//               once; a free place goes first to the picture asked First
//               (the full-screen one), then to pictures shown on screen,
//               then to the others in the order asked; a load nobody wants
//               any more (receiver gone, label showing another address)
//               gives its place up at once, its connection closed
//               cached bytes: decoded, no request
//               else a GET on a socket of its own (RemoteImageFetch, also
//               on the UI thread, event driven), raced by a time-out on the
//               platform clock armed when it starts; the header and the body
//               are capped as they arrive and the connection is closed with
//               the answer
//   worker:     the bytes decoded with a bounded reader
//   UI thread:  bytes cached when they make a picture; done(image) when the
//               receiver still lives, done(QImage()) on a failure, nothing
//               when it is gone; the next waiting load starts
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
// Fetches running at once in the whole process; the others wait. A list of
// alarms starts one per row, and each running fetch may hold a body of up to
// k_remote_image_max_bytes and then its decoded picture: a hundred at once
// cost hundreds of MiB and seconds of the UI thread, and show nothing sooner
// than a handful in turn, which is all a screen shows at a time.
inline constexpr int k_remote_image_max_running = 4;
// Decodes of cached bytes running at once: each runs on a thread of its own
// and holds its decoded picture until the UI thread takes it, and a list
// shown again from the cache asks for every row at once.
inline constexpr int k_remote_image_max_decoding = 4;
// Pictures kept by address as the server sent them (encoded bytes). A
// decoded camera snapshot costs 1.5 to 3.5 MiB of pixels, its JPEG or PNG a
// tenth of that or less: so kept, a hundred alarm pictures and more fit, and
// even pictures at k_remote_image_max_bytes keep sixteen.
inline constexpr qint64 k_remote_image_cache_bytes = qint64{64} * 1024 * 1024;

// Which waiting load a free place goes to: InOrder loads by whether a view
// shows them on screen, then in the order asked; First before all of them
// (the picture the user opened full screen).
enum class RemoteImageTurn { InOrder, First };

// True for an absolute http or https address with a host.
bool remote_image_address_ok(const QString& address);

// Loads the picture at address; done runs later on the UI thread with the
// image, or with a null image when the load fails, at once with a null
// image when the address is refused, and never once receiver is gone (a
// load whose receivers are all gone is not fetched, or its fetch is
// aborted). Call on the UI thread.
void load_remote_image(const QString& address, QObject* receiver,
                       std::function<void(const QImage&)> done,
                       RemoteImageTurn turn = RemoteImageTurn::InOrder);

// True when the bytes of address's picture are cached.
bool remote_image_cached(const QString& address);
void clear_remote_image_cache();

// Shows placeholder on label (scaled to it) and then the picture of address
// when it arrives; a failed load leaves the placeholder. A call with the
// address the label already shows, or is loading, changes nothing (a list
// redrawing its rows fetches nothing again); after a failure it tries again.
// A later call with another address wins over the earlier load, which is
// dropped or aborted when nobody else wants it. The label's load goes before
// others while the label shows on screen. The label's property
// "remoteImageLoaded" turns true when the picture is shown.
void show_remote_image(QLabel* label, const QString& address, const QImage& placeholder);

// The picture shown until a row's remote picture arrives.
QImage remote_image_placeholder();

}  // namespace qv::plat
