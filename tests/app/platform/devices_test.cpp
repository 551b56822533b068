// Sound out and in through SDL's disk driver, QR codes made by qrencode and
// read by zbar, the remote-notification socket, and the network sources.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <cmath>
#include <mutex>

#include "app/platform/app_paths.h"
#include "app/platform/audio_io.h"
#include "app/platform/images.h"
#include "app/platform/network.h"
#include "app/platform/qr_reader.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/short_sound.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using namespace std::chrono_literals;
// Adds nothing of its own; the tests below use the fixture's home(), wait_until() and clock().
class Devices : public qv::test::ScreenFixture {};

// Gives n 16-bit samples of a sine that steps 0.3 rad per sample, a period of about 21 samples, so
// the bytes are not a repeating pattern; for example i = 1 gives 8000 * sin(0.3), about 2364. The
// peak of 8000 stays well inside the int16 range.
std::vector<int16_t> tone(int n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
    return s;
}

// Both directions run on SDL's disk driver: what the output plays lands in a
// file, and the input records from one. SDL reads the variables when the
// audio subsystem starts, so this test sets them before anything else opens
// a device.
TEST_F(Devices, SoundOutWritesTheFileAndSoundInReadsItBack) {
    const QString out_file = home() + "/out.raw";
    const QString in_file = home() + "/in.raw";
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", out_file.toUtf8());
    qputenv("SDL_DISKAUDIOFILEIN", in_file.toUtf8());
    qputenv("SDL_DISKAUDIODELAY", "1");
    const std::vector<int16_t> pcm = tone(8000);  // one second at 8 kHz
    {
        QFile f(in_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes 8000 samples * 2 = 16000 bytes, in host byte order, to the file the input device
        // records from; the scope closes the file before any device opens it.
        f.write(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    }

    // The callback runs on the audio thread. m guards offset, and drained is atomic because the
    // test thread polls it in wait_until.
    std::mutex m;
    size_t offset = 0;
    std::atomic<bool> drained{false};
    qv::plat::AudioOutput out;
    // Each call copies at most len bytes from offset and returns the count it copied; drained is
    // set once offset reaches 16000, and any later call copies 0. With len 4096 the calls would
    // give 4096, 4096, 4096, 3712 and then 0.
    ASSERT_TRUE(out.open(8000, 1, [&](uint8_t* buf, int len) {
        std::lock_guard lock(m);
        const size_t left = pcm.size() * 2 - offset;
        const size_t n = std::min(left, static_cast<size_t>(len));
        std::memcpy(buf, reinterpret_cast<const uint8_t*>(pcm.data()) + offset, n);
        offset += n;
        if (offset == pcm.size() * 2) drained = true;
        return static_cast<int>(n);
    })) << out.error().toStdString();
    out.start();
    ASSERT_TRUE(wait_until([&] { return drained.load(); }));
    out.close();
    QFile played(out_file);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    const QByteArray bytes = played.readAll();
    // A paused device plays silence: on a busy machine some may reach the
    // file between the open and the start. Then comes the tone, whole.
    const QByteArray played_pcm(reinterpret_cast<const char*>(pcm.data()),
                                static_cast<qsizetype>(pcm.size() * 2));
    // at is the count of bytes played before the first whole copy of the tone, or -1 when no whole
    // copy is found.
    const qsizetype at = bytes.indexOf(played_pcm);
    ASSERT_GE(at, 0) << "the tone is not in what was played";
    // The leading bytes pass only when all at of them are zero; with at = 0 this still holds.
    EXPECT_EQ(bytes.left(at).count('\0'), at) << "something other than silence came first";

    // The input callback appends under rm from the audio thread; the test thread reads both
    // vectors under the same lock.
    std::vector<uint8_t> recorded;
    std::vector<int> sizes;
    std::mutex rm;
    qv::plat::AudioInput in;
    ASSERT_TRUE(in.open([&](const uint8_t* p, int len) {
        std::lock_guard lock(rm);
        recorded.insert(recorded.end(), p, p + len);
        sizes.push_back(len);
    })) << in.error().toStdString();
    in.start();
    // Waits until at least 16000 bytes are in; more may arrive before close, which is why only the
    // first 16000 are compared.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(rm);
        return recorded.size() >= pcm.size() * 2;
    }));
    in.close();
    // Kept locked to the end, so no late callback can change the vectors while they are read.
    std::lock_guard lock(rm);
    // The first callback brings one full buffer of k_buffer_bytes.
    EXPECT_EQ(sizes.front(), qv::plat::AudioInput::k_buffer_bytes);
    EXPECT_EQ(std::memcmp(recorded.data(), pcm.data(), pcm.size() * 2), 0);
}

TEST_F(Devices, QrCodesMadeByQrencodeAreRead) {
    if (QStandardPaths::findExecutable("qrencode").isEmpty()) GTEST_SKIP() << "no qrencode";
    const QString png = home() + "/code.png";
    const QString text = "QVDEMO0000001:ABCD1234";
    // qrencode writes a PNG with 6-pixel modules; QProcess::execute returns the tool's exit code,
    // which must be 0.
    ASSERT_EQ(QProcess::execute("qrencode", {"-o", png, "-s", "6", text}), 0);
    const auto results = qv::plat::read_qr_file(png);
    // Exactly one symbol must be found, carrying the text and the type name "QR-Code".
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, text);
    EXPECT_EQ(results[0].type, "QR-Code");
    // An image with no code in it gives an empty list, and so does a file that does not exist;
    // neither case is reported as a failure.
    EXPECT_TRUE(qv::plat::read_qr(QImage(64, 64, QImage::Format_RGB32)).empty());
    EXPECT_TRUE(qv::plat::read_qr_file(home() + "/missing.png").empty());
}

TEST_F(Devices, NotificationsArriveOnAPrivateSocketAndByInjection) {
    qv::plat::RemoteNotifications notes;
    std::vector<QVariantMap> got;
    QObject::connect(&notes, &qv::plat::RemoteNotifications::received,
                     [&](const QVariantMap& p) { got.push_back(p); });
    ASSERT_TRUE(notes.listen(home() + "/notify.sock"));
    struct stat st {};
    // The socket file must have mode 0600, so only its owner can read or write it.
    ASSERT_EQ(::stat(QFile::encodeName(notes.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QLocalSocket client;
    client.connectToServer(notes.path());
    ASSERT_TRUE(client.waitForConnected(10000));
    client.write(
        R"({"aps": {"alert": {"loc-key": "ALARM"}}, "sn": "QVDEMO0000001", "channel": 1})");
    client.flush();
    // received is emitted once for each complete payload; here its "sn" field comes through as a
    // string.
    ASSERT_TRUE(wait_until([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].value("sn").toString(), "QVDEMO0000001");

    // A payload past the limit is dropped, not parsed.
    QLocalSocket flood;
    flood.connectToServer(notes.path());
    ASSERT_TRUE(flood.waitForConnected(10000));
    // Sends k_max_payload + 10 bytes of '['. The server must close this connection, which is what
    // the wait below looks for, and must emit nothing for it.
    flood.write(QByteArray(qv::plat::RemoteNotifications::k_max_payload + 10, '['));
    flood.flush();
    ASSERT_TRUE(wait_until([&] { return flood.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(got.size(), 1u);

    // inject emits received at once, inside the call, so the count is checked without waiting.
    notes.inject({{"sn", "X"}});
    EXPECT_EQ(got.size(), 2u);

    // A second instance does not take the socket of a running one.
    qv::plat::RemoteNotifications second;
    // listen fails on a path whose server is still running, and the first server keeps accepting
    // clients.
    EXPECT_FALSE(second.listen(notes.path()));
    QLocalSocket still;
    still.connectToServer(notes.path());
    EXPECT_TRUE(still.waitForConnected(10000));
}

TEST_F(Devices, NetworkSourcesAreReplaceableAndSummedIntoThePhonesNames) {
    // The three sources are the status, the per-interface counters and the Wi-Fi name. Counters
    // are summed into the phone's names: wlan0 + eth0 go to en0 (100 + 5 = 105 received, 10 + 1 =
    // 11 sent), and lo's 999 is not added in.
    qv::plat::set_network_sources({[] { return qv::plat::NetStatus::Cellular; },
                                   [] {
                                       QMap<QString, qv::plat::InterfaceCounters> m;
                                       m["wlan0"] = {100, 10};
                                       m["eth0"] = {5, 1};
                                       // 4000000000 is above the signed 32-bit maximum, so it must
                                       // come through pdp_ip0 unchanged.
                                       m["wwan0"] = {4000000000u, 7};
                                       m["lo"] = {999, 999};
                                       return m;
                                   },
                                   [] { return std::optional<QString>("HomeNet"); }});
    EXPECT_EQ(qv::plat::network_status(), qv::plat::NetStatus::Cellular);
    const auto c = qv::plat::interface_counters();
    EXPECT_EQ(c["en0"].received, 105u);
    EXPECT_EQ(c["en0"].sent, 11u);
    EXPECT_EQ(c["pdp_ip0"].received, 4000000000u);
    EXPECT_EQ(qv::plat::wifi_name(), QString("HomeNet"));

    auto& clock = this->clock();
    qv::plat::NetStatus now = qv::plat::NetStatus::Cellular;
    // Empty counters and Wi-Fi sources; only the status source is read, and it reads the local now
    // each time it is called.
    qv::plat::set_network_sources({[&] { return now; }, {}, {}});
    qv::plat::Reachability reach("127.0.0.1");
    std::vector<qv::plat::NetStatus> changes;
    QObject::connect(&reach, &qv::plat::Reachability::changed,
                     [&](qv::plat::NetStatus s) { changes.push_back(s); });
    // Each advance of k_poll runs one poll. Only changes are emitted: the Cellular status at start
    // is not, then WiFi and None follow in that order.
    reach.startNotifier();
    now = qv::plat::NetStatus::WiFi;
    clock.advance(qv::plat::Reachability::k_poll);
    now = qv::plat::NetStatus::None;
    clock.advance(qv::plat::Reachability::k_poll);
    EXPECT_EQ(changes, (std::vector<qv::plat::NetStatus>{qv::plat::NetStatus::WiFi,
                                                         qv::plat::NetStatus::None}));
    // An empty set of sources puts the system's own sources back.
    qv::plat::set_network_sources({});
    // The system's own counters read without failing.
    EXPECT_TRUE(qv::plat::interface_counters().contains("en0"));
}

}  // namespace

namespace {

TEST_F(Devices, ShortSoundsParseWavAndPlayOnce) {
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", (home() + "/sound.raw").toUtf8());
    qputenv("SDL_DISKAUDIODELAY", "1");
    // Loads from a Qt resource path; prepare returns null when it cannot parse the file.
    auto beep = qv::plat::ShortSound::prepare(":/bundle/beep.wav");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->rate(), 8000);
    EXPECT_EQ(beep->channels(), 1);
    EXPECT_EQ(beep->bytes(), 3200);
    // play goes out through the disk driver set just above, so no sound device is needed.
    EXPECT_TRUE(beep->play());
    // Not a WAV file, or a chunk that claims more than the file holds.
    EXPECT_EQ(qv::plat::ShortSound::prepare(":/bundle/snapshot.caf"), nullptr);
    QFile bad(home() + "/bad.wav");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The explicit length of 20 keeps the embedded zero bytes. The data chunk declares 0x7fffffff
    // bytes while the whole file holds only 20, so prepare must return null.
    bad.write(QByteArray("RIFF\x24\0\0\0WAVEdata\xff\xff\xff\x7f", 20));
    bad.close();
    EXPECT_EQ(qv::plat::ShortSound::prepare(bad.fileName()), nullptr);
}

TEST_F(Devices, ImagesJpegAndTheAlbum) {
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    // Two RGBA pixels, red then green, with a stride of 8 bytes = 2 * 4.
    const QImage two = qv::plat::image_from_rgba(rgba.data(), 2, 1, 8);
    ASSERT_EQ(two.size(), QSize(2, 1));
    EXPECT_EQ(two.pixelColor(1, 0), QColor(0, 255, 0));
    // A stride of 4 is shorter than the 8 bytes one row needs, so the image is null.
    EXPECT_TRUE(qv::plat::image_from_rgba(rgba.data(), 2, 1, 4).isNull());  // stride too short
    const QImage blue = qv::plat::solid_image(Qt::blue, 320, 240);
    EXPECT_LT(qv::plat::jpeg_bytes(blue, 0.1).size(), qv::plat::jpeg_bytes(blue, 1.0).size());

    std::vector<std::pair<int, QString>> results;
    // save_to_album answers asynchronously with a code and a path, so each save below waits for
    // its own answer.
    auto collect = [&](int code, QString path) { results.emplace_back(code, path); };
    qv::plat::save_to_album(blue, "snap.jpg", collect);
    ASSERT_TRUE(wait_until([&] { return results.size() == 1; }));
    // The path parts are not followed: the file lands directly in album_dir().
    qv::plat::save_to_album(blue, "../../escape.jpg", collect);  // stays in the album
    ASSERT_TRUE(wait_until([&] { return results.size() == 2; }));
    // A null image answers with k_album_bad_picture instead of a path.
    qv::plat::save_to_album(QImage(), "empty.jpg", collect);
    ASSERT_TRUE(wait_until([&] { return results.size() == 3; }));
    EXPECT_EQ(results[0].first, 0);
    EXPECT_TRUE(QFileInfo::exists(results[0].second));
    EXPECT_EQ(results[1].first, 0);
    EXPECT_EQ(QFileInfo(results[1].second).absolutePath(), qv::plat::album_dir());
    EXPECT_EQ(results[2].first, qv::plat::k_album_bad_picture);
    // A second save of one name gets a name of its own.
    qv::plat::save_to_album(blue, "snap.jpg", collect);
    ASSERT_TRUE(wait_until([&] { return results.size() == 4; }));
    EXPECT_NE(results[3].second, results[0].second);
}

}  // namespace
