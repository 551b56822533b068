// The sound-wave set-up screens under Xvfb: the network checks, the sound
// that reaches the speaker output, the binding of answering cameras and a
// safe teardown.

#include <QTest>
#include <cstring>
#include <thread>

#include "app/live/add device wifi/AudioHandle/audp.h"
#include "app/live/add device wifi/QVAddDevbyAudioController.h"
#include "app/live/add device wifi/QVSetWifiInfoViewController.h"
#include "app/live/add device wifi/wave_binder.h"
#include "app/live/add device wifi/wave_output.h"
#include "app/live/add device wifi/wifi_ssid.h"
#include "tests/app/live/tree/tree_screen_support.h"

namespace {

using namespace qv::test;
using namespace std::chrono_literals;

// The speaker output: keeps every byte, plays at once.
struct Played {
    // Shared by the fixture and by every output the factory makes, so the recorded bytes outlive
    // each output.
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    size_t lead_in = 0;
    bool stopped = false;
    // Set if enqueue comes after stop; the teardown tests require that this never happens.
    bool enqueued_after_stop = false;
};

class RecordingOutput : public qv::wifi::WaveOutput {
public:
    explicit RecordingOutput(std::shared_ptr<Played> p) : p_(std::move(p)) {}
    // Records the lead-in size in bytes and takes samples again after an earlier stop.
    void start(size_t empty) override {
        std::lock_guard l(p_->mutex);
        p_->lead_in = empty;
        p_->stopped = false;
    }
    void enqueue(const uint8_t* b, size_t n) override {
        std::lock_guard l(p_->mutex);
        if (p_->stopped) p_->enqueued_after_stop = true;
        p_->bytes.insert(p_->bytes.end(), b, b + n);
    }
    // Always reports an empty queue, so a feeder never waits on back-pressure and the sound is
    // recorded as fast as it is made.
    size_t queued() const override { return 0; }
    void stop() override {
        std::lock_guard l(p_->mutex);
        p_->stopped = true;
    }
    void reset() override {}

private:
    std::shared_ptr<Played> p_;
};

// strncpy with size - 1 into a zeroed struct keeps each field terminated even when the text fills
// it.
_LAN_DEVICE_SEARCH_RES camera(const char* sn, const char* key) {
    _LAN_DEVICE_SEARCH_RES r{};
    std::strncpy(r.sn, sn, sizeof r.sn - 1);
    std::strncpy(r.key, key, sizeof r.key - 1);
    std::strncpy(r.ip, "192.168.1.60", sizeof r.ip - 1);
    std::strncpy(r.device_name, "IPC", sizeof r.device_name - 1);
    r.port = 8000;
    return r;
}

class WifiScreensTest : public DeviceScreenFixture {
protected:
    void SetUp() override {
        DeviceScreenFixture::SetUp();
        played_ = std::make_shared<Played>();
        auto p = played_;
        // Every output the screens open records into the same Played.
        qv::wifi::set_wave_output_factory([p] { return std::make_unique<RecordingOutput>(p); });
        // Keeps the search parameters so that answer() can call the screen's callback later, and
        // hands back a fake handle.
        sdk_double().hooks.sdk_lan_search_open = [this](const _LAN_DEVICE_SEARCH_PARAM* prm,
                                                        sdk_lan_search_handle* out) {
            std::lock_guard l(mutex_);
            param_ = *prm;
            *out = reinterpret_cast<sdk_lan_search_handle>(sdk_double().fake_address());
            return 0;
        };
        sdk_double().hooks.sdk_server_bind_device = [this](sdk_server_handle, const char* sn,
                                                           const char*, int* id) {
            *id = 900 + ++binds_;
            return std::string(sn) == "REFUSED000001" ? 0x70000D : 0;
        };
    }
    void TearDown() override {
        DeviceScreenFixture::TearDown();
        // The factory and the SSID reader go back to nullptr so no later test inherits them.
        qv::wifi::set_wave_output_factory(nullptr);
        qv::wifi::set_ssid_reader(nullptr);
    }
    void answer(std::vector<_LAN_DEVICE_SEARCH_RES> cams) {
        // Waits up to 20 s for the search to start, since only then is there a callback to call.
        ASSERT_TRUE(sdk_double().wait_for_call("sdk_lan_search_start", 1, 20s));
        _LAN_DEVICE_SEARCH_PARAM p;
        {
            std::lock_guard l(mutex_);
            p = param_;
        }
        // The answers come from a thread other than the test's own, and join makes sure they have
        // all been delivered before answer returns.
        std::thread([p, cams] {
            for (const auto& c : cams) p.callback(p.user, c, 0);
        }).join();
    }
    size_t played() {
        std::lock_guard l(played_->mutex);
        return played_->bytes.size();
    }

    std::shared_ptr<Played> played_;
    std::mutex mutex_;
    _LAN_DEVICE_SEARCH_PARAM param_{};
    std::atomic<int> binds_{0};
};

TEST_F(WifiScreensTest, NetworkAndPasswordChecks) {
    qv::wifi::set_ssid_reader([] { return std::optional<QString>("homenet"); });
    show(new QVSetWifiInfoViewController);
    // The network from the SSID reader fills the name field.
    EXPECT_EQ(text("wifiName"), "homenet");
    const struct {
        const char* ssid;
        int password;
        const char* toast;
    } cases[] = {
        {"", 8, "请确认手机接入了wifi网络"},
        {"abc", 7, "wifi密码长度应为8--24位"},
        {"abc", 25, "wifi密码长度应为8--24位"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(type("wifiName", c.ssid));
        ASSERT_TRUE(type("wifiPassword", QString(c.password, 'p')));
        ASSERT_TRUE(click("nextStepButton"));
        ASSERT_TRUE(wait_for_toast(QString::fromUtf8(c.toast))) << c.password;
        // Each refusal leaves only the settings screen on the stack.
        EXPECT_EQ(nav()->stack().size(), 1);
    }
    // Both ends of the 8 to 24 range are accepted.
    for (int length : {24, 8}) {
        ASSERT_TRUE(type("wifiName", "abc"));
        ASSERT_TRUE(type("wifiPassword", QString(length, 'p')));
        ASSERT_TRUE(click("nextStepButton"));
        auto* match = qobject_cast<QVMatchDeviceController*>(nav()->top());
        ASSERT_NE(match, nullptr) << length;
        // With "abc" and 8 letters the text is 19 bytes: the quote, S:abc, a newline, P:, the
        // password, a newline and the closing quote.
        EXPECT_EQ(match->wifiInfo(), QByteArray("\"S:abc\nP:") + QByteArray(length, 'p') + "\n\"");
        nav()->pop(false);
    }
}

TEST_F(WifiScreensTest, SoundIsBlocksFourTimesThenTonesAndEachNewCameraIsBoundOnce) {
    const QByteArray setup = "\"S:abc\nP:12345678\n\"";
    auto* root = show(new qv::plat::Screen);
    auto* screen = new QVAddDevbyAudioController(setup);
    nav()->push(screen, false);
    ASSERT_TRUE(wait_until([&] { return screen->isRunning(); }));
    // Two blocks of 3200 samples for this 19-byte text.
    EXPECT_EQ(screen->blockSamples().size(), 6400u);
    EXPECT_EQ(played_->lead_in, 1650u);

    // Four block messages (12,800 bytes each) with 1 s pauses, the tones
    // (50 symbols of 800 samples) after one more second.
    const size_t blocks = 4 * 12800;
    // 50 symbols × 800 samples × 2 bytes = 80000 bytes.
    const size_t tones = 50 * 800 * 2;
    ASSERT_TRUE(wait_until([&] { return played() >= blocks + tones; }, 30000));
    {
        audp_ptr ref(audp_create(k_audp_setup_mode));
        audp_set_data(ref.get(), reinterpret_cast<const uint8_t*>(setup.constData()), setup.size());
        std::vector<int16_t> samples(40000);
        // The 19-byte text makes 12 + 2 × 19 = 50 symbols, which is 40000 samples.
        ASSERT_EQ(audp_read(ref.get(), samples.data(), 40000), 40000);
        std::lock_guard l(played_->mutex);
        // The tones start right after the four block copies, at byte 51200.
        EXPECT_EQ(std::memcmp(played_->bytes.data() + blocks, samples.data(), tones), 0);
        const auto* b = reinterpret_cast<const uint8_t*>(screen->blockSamples().data());
        for (int copy = 0; copy < 4; ++copy)
            EXPECT_EQ(std::memcmp(played_->bytes.data() + 12800 * copy, b, 12800), 0) << copy;
    }

    // SN00000000011 is in the account (scripted).
    answer({camera("NEWCAMERA0001", "K2"), camera("NEWCAMERA0001", "K2"),
            camera("SN00000000011", "K3")});
    // Waits for the success alert shown after the first bind.
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "设备添加成功"; }));
    // A short wait lets any late bind or rename land before the calls are counted.
    QTest::qWait(300);
    // Each serial number once, never the one already in the account; the
    // first success closed the search once and named the camera.
    std::vector<std::string> bound;
    for (const auto& c : sdk_double().calls())
        if (c.name == "sdk_server_bind_device") bound.push_back(c.args.at(1));
    EXPECT_EQ(std::count(bound.begin(), bound.end(), "NEWCAMERA0001"), 1);
    EXPECT_EQ(std::count(bound.begin(), bound.end(), "SN00000000011"), 0);
    EXPECT_EQ(sdk_double().count("sdk_lan_search_close"), 1);
    EXPECT_EQ(sdk_double().count("sdk_server_rename_device"), 1);
    // The third argument of the rename is the new name.
    EXPECT_EQ(sdk_double().last("sdk_server_rename_device")->args.at(2), "NEWCAMERA0001");
    EXPECT_FALSE(screen->searching());

    ASSERT_TRUE(click("alert_button_0"));  // "确定": back to the root
    ASSERT_TRUE(wait_until([&] { return nav()->top() == root; }));
    std::lock_guard l(played_->mutex);
    EXPECT_TRUE(played_->stopped);
    EXPECT_FALSE(played_->enqueued_after_stop);
}

TEST_F(WifiScreensTest, After31SecondsTheSoundStopsAndTheSearchGoesOn) {
    auto& c = clock();
    auto* screen = new QVAddDevbyAudioController("\"S:abc\nP:12345678\n\"");
    show(new qv::plat::Screen);
    nav()->push(screen, false);
    ASSERT_TRUE(wait_until([&] { return screen->isRunning(); }));
    // The countdown must be running before the clock moves, so that the advances count toward it.
    ASSERT_TRUE(wait_until([&] { return screen->countingDown(); }));
    // At 30 s the sound still plays; the 31st second stops it, but the search stays open for late
    // cameras.
    c.advance(30s);
    EXPECT_TRUE(screen->isRunning());
    c.advance(1s);
    EXPECT_FALSE(screen->isRunning());
    EXPECT_TRUE(screen->searching());
    answer({camera("NEWCAMERA0003", "K")});
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "设备添加成功"; }));
}

TEST_F(WifiScreensTest, LeavingWhileTheFeederSleepsEndsItFirst) {
    auto* screen = new QVAddDevbyAudioController("\"S:abc\nP:12345678\n\"");
    show(new qv::plat::Screen);
    nav()->push(screen, false);
    // Into the first pause after the first block message.
    ASSERT_TRUE(wait_until([&] { return played() >= 12800; }));
    ASSERT_TRUE(nav()->pop(false));
    EXPECT_FALSE(screen->isRunning());
    EXPECT_FALSE(screen->searching());
    const size_t at_leave = played();
    // 1.5 s is longer than the 1 s pause, so a feeder that was still alive would have queued the
    // next copy.
    QTest::qWait(1500);
    EXPECT_EQ(played(), at_leave);  // nothing queued after leaving
    std::lock_guard l(played_->mutex);
    EXPECT_TRUE(played_->stopped);
    EXPECT_FALSE(played_->enqueued_after_stop);
}

TEST_F(WifiScreensTest, AFloodOfAnswersBindsOneAtATimeAndOnlyUpToTheBound) {
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    // Replaces the fixture's bind hook with a slow hook that refuses every bind.
    sdk_double().hooks.sdk_server_bind_device = [&](sdk_server_handle, const char*, const char*,
                                                    int*) {
        const int now = ++in_flight;
        int seen = most_in_flight.load();
        while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
        }
        ++binds_;
        // A platform that takes its time, so overlapping requests would show.
        std::this_thread::sleep_for(1ms);
        --in_flight;
        return 0x70000D;  // refused: every answer is tried
    };
    auto* screen = new QVAddDevbyAudioController("\"S:abc\nP:12345678\n\"");
    show(new qv::plat::Screen);
    nav()->push(screen, false);
    // Any host on the network can answer with endless new serial numbers.
    std::vector<std::string> sns;
    // Serial numbers from FLOOD100000000 upward, all distinct and all the same length.
    for (int i = 0; i < 2000; ++i) sns.push_back("FLOOD" + std::to_string(100000000 + i));
    std::vector<_LAN_DEVICE_SEARCH_RES> flood;
    for (const auto& sn : sns) flood.push_back(camera(sn.c_str(), "K"));
    answer(flood);
    constexpr int k_bound = static_cast<int>(qv::wifi::WaveBinder::k_max_answers_considered);
    ASSERT_TRUE(wait_until([&] { return binds_.load() >= k_bound; }));
    // 500 ms more, to see that no bind goes past the bound.
    QTest::qWait(500);
    EXPECT_EQ(binds_.load(), k_bound);
    EXPECT_EQ(most_in_flight.load(), 1);
    EXPECT_TRUE(screen->searching());  // refused binds leave the search for the next camera
    // Popping the screen ends it while the search is still open.
    ASSERT_TRUE(nav()->pop(false));
}

}  // namespace
