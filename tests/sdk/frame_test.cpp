// The frame every call shares: start-up, buffer and object release, result
// masking, the handle holder under concurrent close, the blocking waiter and
// the application-callback adapters.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/mem.h"
#include "bas/registry.h"
#include "bitmap/bitmap.h"
#include "codec/codec_audio.h"
#include "device_proxy/dev_info_resp.h"
#include "sdk/app_callbacks.h"
#include "sdk/holders.h"
#include "sdk/media_handles.h"
#include "sdk/sdk.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_waiter.h"

namespace {

// Every class sdk_init registers.
const char* const k_registered[] = {
    "uid.impl.bas.ipc.mutex",
    "uid.impl.bas.ipc.event2",
    "uid.impl.bas.timer",
    "uid.impl.bas.times",
    "uid.impl.bitmap.rgb",
    "uid.impl.bitmap.yuv",
    "uid.impl.codec.audio",
    "uid.impl.codec.audio_collector",
    "uid.impl.codec.audio_player",
    "uid.impl.codec.video",
    "uid.impl.codec.video_player",
    "uid.impl.device.device",
    "uid.impl.device.device_manager",
    "uid.impl.server.server",
    "uid.impl.server.websvc",
    "uid.impl.nat2",
    "uid.impl.bas.net.socket",
    "uid.impl.bas.net.udp_socket",
    "uid.impl.bas.net.connector",
    "uid.impl.bas.net.acceptor",
    "uid.impl.utility.local_record",
    "uid.impl.utility.local_playback",
    "uid.impl.utility.device_search",
    "uid.impl.utility.local_capture",
    "uid.impl.xml.xml",
};
// The count follows the array, so adding a name to k_registered extends every loop below.
constexpr std::size_t k_registered_count = std::size(k_registered);

// A snapshot of one class: its table pointer and the length of its table chain. Comparing both
// before and after sdk_init shows whether a repeated registration replaced a table or appended
// one.
struct table_state {
    vtbl_m* table;
    int chain;  // tables in the class record
};

std::vector<table_state> registry_state() {
    // A miss queues the slot for a later registration: the slots live on.
    static vtbl_m* slots[k_registered_count];
    std::vector<table_state> out;
    for (std::size_t i = 0; i < k_registered_count; ++i) {
        vtbl_m* t = class_registry_lookup(k_registered[i], &slots[i]);
        int chain = 0;
        // Walks the chain through next. The cap of 100 ends the count even if the chain loops back
        // on itself.
        for (vtbl_m* at = t; at && chain < 100; at = at->next) ++chain;
        out.push_back({t, chain});
    }
    return out;
}

// Every table must already exist before this test's own sdk_init calls, so both calls are repeats.
// They must return SDK_OK without changing any table pointer or chain length.
TEST(SdkFrame, InitRunsOnceAndRegistersNothingNew) {
    const std::vector<table_state> before = registry_state();
    for (std::size_t i = 0; i < k_registered_count; ++i)
        EXPECT_NE(before[i].table, nullptr) << k_registered[i];
    EXPECT_EQ(sdk_init(), SDK_OK);
    EXPECT_EQ(sdk_init(), SDK_OK);
    const std::vector<table_state> after = registry_state();
    for (std::size_t i = 0; i < k_registered_count; ++i) {
        EXPECT_EQ(after[i].table, before[i].table) << k_registered[i];
        EXPECT_EQ(after[i].chain, before[i].chain) << k_registered[i];
    }
    // The shared asio service runs two threads after init.
    EXPECT_EQ(asio_svc_get()->thread_count(), 2);
}

TEST(SdkFrame, FreeAndReleaseCalls) {
    EXPECT_EQ(sdk_free(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_free(mem_strdup("reply")), SDK_OK);
    EXPECT_EQ(sdk_bitmap_release(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_audio_codec_close(nullptr), SDK_ERR_PARAM);

    // Each call gives back exactly one reference.
    bitmap_r bitmap;
    // retain returns the count after it: one from x_new_instance plus this retain gives 2. The
    // handle adopts the retained reference, so the release drops the count back to 1, which the
    // retain on the next check shows as 2 again. The two releases then drop both references.
    bitmap.x_new_instance();
    ASSERT_EQ(bitmap.retain(), 2);
    EXPECT_EQ(sdk_bitmap_release(bitmap_handle_new(bitmap)), SDK_OK);  // the handle's reference
    EXPECT_EQ(bitmap.retain(), 2);
    bitmap.release();
    bitmap.release();

    codec_audio_r codec;
    codec.x_new_instance();
    ASSERT_EQ(codec.retain(), 2);
    // The same adopt-and-release pattern applies to the audio codec handle.
    EXPECT_EQ(sdk_audio_codec_close(audio_codec_handle_new(codec)), SDK_OK);
    EXPECT_EQ(codec.retain(), 2);
    codec.release();
    codec.release();
}

TEST(SdkFrame, InternalCodesAreMasked) {
    struct row {
        int internal, masked;
    };
    // Each row shows the 0x40000000 bit cleared, while 0 and 14 pass through unchanged.
    for (const row r :
         {row{0x40900103, 0x00900103}, row{0x40900102, 0x00900102}, row{0x40b00001, 0x00b00001},
          row{0x40700003, 0x00700003}, row{0x40800011, 0x00800011}, row{0, 0}, row{14, 14}})
        EXPECT_EQ(sdk_masked(r.internal), r.masked) << std::hex << r.internal;
}

// A counted object that records its destruction.
class probe_t : public bio_base_t<probe_t> {
public:
    // The pointed-to counter outlives the probe, so a test can read the destruction count after
    // the last release.
    explicit probe_t(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    ~probe_t() { destroyed_->fetch_add(1); }
    std::atomic<int>* destroyed_;
    int value = 42;
};

TEST(SdkHolder, SetGetResetAndTake) {
    std::atomic<int> destroyed{0};
    // holder_new adds one live proxy object and holder_delete removes it. Comparing against this
    // baseline catches a holder that is never freed.
    const int64_t live = proxy_obj_t::live_count();
    auto* probe = mem_create_object<probe_t>(&destroyed);
    auto* h = holder_new<sdk_device_holder>(probe);
    EXPECT_EQ(proxy_obj_t::live_count(), live + 1);
    h->set_obj(nullptr);  // a null object changes nothing
    EXPECT_EQ(h->get_obj(), probe);
    {
        const retained<probe_t*> held_probe = h->hold<probe_t*>();
        ASSERT_TRUE(held(held_probe));
        EXPECT_EQ(probe->ref_count(), 2);
    }
    // take moves the holder's own reference to the caller and empties the holder. The count of 1
    // shows no extra retain was taken.
    retained<probe_t*> taken = h->take<probe_t*>();
    ASSERT_TRUE(held(taken));
    EXPECT_EQ(probe->ref_count(), 1);  // the holder's reference passed over
    EXPECT_EQ(h->get_obj(), nullptr);
    EXPECT_FALSE(held(h->take<probe_t*>()));  // a second close finds nothing
    EXPECT_FALSE(held(h->hold<probe_t*>()));
    // Replacing taken drops the last reference, so the probe is destroyed exactly once.
    taken = retained<probe_t*>();
    EXPECT_EQ(destroyed.load(), 1);

    auto* second = mem_create_object<probe_t>(&destroyed);
    h->set_obj(second);
    h->reset_obj();  // forgets without releasing: the caller still owns it
    EXPECT_EQ(h->get_obj(), nullptr);
    EXPECT_EQ(destroyed.load(), 1);
    // reset_obj gave back no reference, so this release is the one that destroys the second probe
    // (destroyed becomes 2).
    second->release();
    holder_delete(h);
    EXPECT_EQ(proxy_obj_t::live_count(), live);
}

// In each of 200 rounds, four readers each hold the object up to 50 times while a closer calls
// take twice. Exactly one take may succeed, no reader may see a destroyed or overwritten probe,
// and the probe must be destroyed once by the time every thread has joined.
TEST(SdkHolder, ACloseNeverFreesTheObjectUnderARunningCall) {
    constexpr int k_readers = 4;
    constexpr int k_rounds = 200;
    for (int round = 0; round < k_rounds; ++round) {
        std::atomic<int> destroyed{0};
        auto* h = holder_new<sdk_device_holder>(mem_create_object<probe_t>(&destroyed));
        std::atomic<bool> go{false};
        std::atomic<int> bad{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < k_readers; ++i)
            readers.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int n = 0; n < 50; ++n) {
                    const retained<probe_t*> p = h->hold<probe_t*>();
                    // Once the closer has taken the object, hold finds nothing and this reader
                    // stops.
                    if (!held(p)) break;
                    // The call's own reference keeps the object whole.
                    if (destroyed.load() != 0 || p->value != 42) bad.fetch_add(1);
                }
            });
        std::atomic<int> closes{0};
        std::thread closer([&] {
            while (!go.load()) std::this_thread::yield();
            if (held(h->take<probe_t*>())) closes.fetch_add(1);
            if (held(h->take<probe_t*>())) closes.fetch_add(1);
        });
        go = true;
        for (auto& t : readers) t.join();
        closer.join();
        EXPECT_EQ(bad.load(), 0);
        EXPECT_EQ(closes.load(), 1);
        EXPECT_EQ(destroyed.load(), 1);
        holder_delete(h);
    }
}

// Each completion is emitted before wait is called. wait must still return 0 at once with the
// stored values, both when emitted on the same thread and on another thread.
TEST(SdkWaiter, ACompletionBeforeTheWaitIsKept) {
    sdk::waiter_t<void(int, bool)> w;
    w.callback().emit(7, true);
    ASSERT_EQ(w.wait(10000), 0);
    EXPECT_EQ(w.v1(), 7);
    EXPECT_TRUE(w.v2());

    sdk::waiter_t<void(int)> on_thread;
    // The lambda captures a copy of the callback, so the emit on the other thread reaches the same
    // waiter.
    std::thread t([cb = on_thread.callback()] { cb.emit(5); });
    t.join();  // completed before the caller waits
    ASSERT_EQ(on_thread.wait(10000), 0);
    EXPECT_EQ(on_thread.v1(), 5);
}

TEST(SdkWaiter, LateAndRepeatedCompletionsAreDropped) {
    bas::callback<void(int, bool)> kept;
    {
        sdk::waiter_t<void(int, bool)> w;
        kept = w.callback();
        kept.emit(1, true);
        kept.emit(2, false);  // a second answer changes nothing
        ASSERT_EQ(w.wait(10000), 0);
        EXPECT_EQ(w.v1(), 1);
        EXPECT_TRUE(w.v2());
    }
    // The waiter has returned; a late answer writes into the shared block.
    kept.emit(3, true);
    // Drops the last copy of the callback, which was holding the shared block alive.
    kept = bas::callback<void(int, bool)>();

    // An operation that answers after the caller gave up.
    bas::callback<void(int)> late;
    {
        sdk::waiter_t<void(int)> w;
        late = w.callback();
        // A zero timeout with nothing emitted returns k_event_timed_out straight away. The emit
        // after the scope must not reach the destroyed waiter.
        EXPECT_EQ(w.wait(0), k_event_timed_out);
    }
    late.emit(9);
}

TEST(SdkWaiter, RecordsAndConvertedCallbacks) {
    sdk::waiter_t<void(PROTO_DEV_INFO_RESP_, int)> w;
    {
        // r and the pointers it holds go out of scope after the emit, so the waiter must keep its
        // own copy of the record, including the two-element channel array.
        PROTO_DEV_INFO_RESP_ r;
        std::strcpy(r.dev_name, "cam");
        r.channel_count = 2;
        r.channels = static_cast<PROTO_DEV_CHANNEL_INFO_**>(
            mem_zalloc(2 * sizeof(PROTO_DEV_CHANNEL_INFO_*)));
        for (int i = 0; i < 2; ++i)
            r.channels[i] =
                static_cast<PROTO_DEV_CHANNEL_INFO_*>(mem_zalloc(sizeof(PROTO_DEV_CHANNEL_INFO_)));
        w.callback().emit(r, 0);
    }
    ASSERT_EQ(w.wait(10000), 0);
    EXPECT_STREQ(w.v1().dev_name, "cam");
    PROTO_DEV_CHANNEL_INFO_** const channels = w.v1().channels;
    EXPECT_NE(channels, nullptr);  // the waiter's copy owns the array now

    // The (unsigned) requests take the (int) callback through a conversion.
    sdk::waiter_t<void(int)> code;
    const bas::callback<void(unsigned)> as_unsigned(code.callback());
    as_unsigned.emit(0x40900104u);
    ASSERT_EQ(code.wait(10000), 0);
    // The unsigned value reaches the int callback with the same bits, 0x40900104, unmasked.
    EXPECT_EQ(static_cast<unsigned>(code.v1()), 0x40900104u);
}

// The application's own names for the SDK's records.
#pragma pack(push, 1)
struct app_frame {
    uint16_t channel, source, stream_type, frame_type;
    uint64_t time;
    uint32_t length;
    void* data;
};
struct app_local_frame {
    unsigned char bytes[25];
};
struct app_search_result {
    unsigned char bytes[794];
};
#pragma pack(pop)

// Collects what each adapter passed to the application function. calls counts invocations across
// all adapters.
struct seen_t {
    int calls = 0;
    void* user = nullptr;
    void* frame = nullptr;
    bool flag = false;
    unsigned error = 0;
    app_search_result result{};
};

TEST(SdkAdapters, ApplicationFunctionsGetTheSdkValues) {
    seen_t seen;
    PROTO_FRAME_DATA_ frame{};

    const auto live = sdk::frame_callback<app_frame>(
        [](void* user, app_frame* f, unsigned e) {
            auto* s = static_cast<seen_t*>(user);
            ++s->calls;
            s->user = user;
            s->frame = f;
            s->error = e;
        },
        &seen);
    // The internal code passed as an int arrives at the application as the same unsigned value,
    // not masked.
    live.emit(&frame, static_cast<int>(0x40900102));
    EXPECT_EQ(seen.calls, 1);  // inline: no strand
    EXPECT_EQ(seen.user, &seen);
    EXPECT_EQ(seen.frame, &frame);
    EXPECT_EQ(seen.error, 0x40900102u);

    const auto playback = sdk::playback_frame_callback<app_frame>(
        [](void* user, bool flag, app_frame* f, unsigned e) {
            auto* s = static_cast<seen_t*>(user);
            ++s->calls;
            s->flag = flag;
            s->frame = f;
            s->error = e;
        },
        &seen);
    playback.emit(true, &frame, 0);
    EXPECT_TRUE(seen.flag);
    playback.emit(false, nullptr, 5);
    EXPECT_FALSE(seen.flag);
    EXPECT_EQ(seen.frame, nullptr);
    EXPECT_EQ(seen.error, 5u);
    // One call from the live frame adapter plus two playback calls makes 3.
    EXPECT_EQ(seen.calls, 3);

    playback_frame_info_ local;
    const auto local_cb = sdk::local_frame_callback<app_local_frame>(
        [](void* user, app_local_frame* f) {
            auto* s = static_cast<seen_t*>(user);
            ++s->calls;
            s->frame = f;
        },
        &seen);
    local_cb.emit(&local);
    EXPECT_EQ(seen.frame, &local);

    _DEVICE_SEARCH_RES_INL found{};
    found.port = 8000;
    std::strcpy(found.sn, "SN0001");
    const auto search = sdk::lan_search_callback<app_search_result>(
        [](void* user, app_search_result r, unsigned e) {
            auto* s = static_cast<seen_t*>(user);
            ++s->calls;
            s->result = r;
            s->error = e;
        },
        &seen);
    search.emit(found, 0);
    // The search record is copied byte for byte into the application's record.
    EXPECT_EQ(std::memcmp(&seen.result, &found, sizeof found), 0);
    EXPECT_EQ(seen.error, 0u);
    EXPECT_EQ(seen.calls, 5);

    // No function: an empty callback that calls nothing.
    sdk::frame_callback<app_frame>(nullptr, &seen).emit(&frame, 0);
    EXPECT_EQ(seen.calls, 5);
}

// The storage is first filled with 0xAB, so any byte that value-initialisation left unset would
// still read 0xAB.
TEST(SdkRecords, PlaybackFrameStartsAllZero) {
    alignas(8) unsigned char storage[sizeof(playback_frame_info_)];
    std::memset(storage, 0xAB, sizeof storage);
    new (storage) playback_frame_info_();
    for (unsigned char b : storage) EXPECT_EQ(b, 0);
}

}  // namespace
