// The local player around the record readers, driven from a fuzzed file: a
// recording from the phone's storage may be damaged, cut short or no
// recording at all. Whatever opens is played in pull mode (frames taken one
// by one, seeks, steps both ways, rate changes) or in push mode (the
// playback thread delivers to a receiver while the input pauses, resumes,
// seeks and steps it), then closed; every frame handed out must be as long
// as it says, and the close must end the thread.
//
// Input: the file's bytes, then (taken from the end) the mode, the number of
// steps and two bytes per step: the operation and its argument.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bas/callback.h"
#include "bas/mem.h"
#include "record_scratch.h"
#include "utility/local_playback_impl.h"

namespace {

constexpr int k_max_steps = 48;
// A file larger than this adds nothing the readers' paths have not seen.
constexpr std::size_t k_max_file = 64 * 1024;

const std::string& scratch_path() {
    static const std::string path = fuzz_support::record_scratch_path("local_playback");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool push = in.ConsumeBool();
    const int steps = in.ConsumeIntegralInRange<int>(0, k_max_steps);
    std::vector<std::pair<uint8_t, uint8_t>> ops;
    for (int i = 0; i < steps; ++i) {
        const uint8_t op = in.ConsumeIntegral<uint8_t>();
        ops.emplace_back(op, in.ConsumeIntegral<uint8_t>());
    }
    std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
    if (file.size() > k_max_file) file.resize(k_max_file);
    FILE* out = std::fopen(scratch_path().c_str(), "wb");
    if (!out) return 0;
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    // Frames are paced by nothing: the pacing's waits are no parsing.
    auto player = std::make_shared<local_playback_impl>([](int) {});
    uint32_t version = 0, subversion = 0, format = 0, width = 0, height = 0, rate = 0;
    uint32_t audio = 0, channels = 0, sample_rate = 0;
    uint64_t duration = 0;
    char name[128] = {}, serial[128] = {};
    const int opened =
        player->init(scratch_path().c_str(), &version, &subversion, &duration, &format, &width,
                     &height, &rate, &audio, &channels, &sample_rate, name, serial,
                     push ? PLAYBACK_MODE_PUSH : PLAYBACK_MODE_PULL);
    ::unlink(scratch_path().c_str());
    if (opened != 0) return 0;

    std::atomic<int> delivered{0};
    bas::callback<void(playback_frame_info_*)> receiver([&delivered](playback_frame_info_* f) {
        if (f) fuzz_support::check_frame(*f);
        delivered.fetch_add(1);
    });
    if (push) {
        player->set_recv(receiver);
        player->start();
    }
    for (const auto& [op, arg] : ops) {
        switch (op % 8) {
            case 0: {
                playback_frame_info_ f;
                if (player->get_one_frame(&f)) {
                    fuzz_support::check_frame(f);
                    mem_free(f.data);
                }
                break;
            }
            case 1:
                player->set_position(static_cast<double>(arg) * 110.0 / 255.0 - 5.0);
                break;
            case 2:
                player->step_frame(arg & 1 ? DIRECTION_BACK : DIRECTION_FORWARD);
                break;
            case 3:
                player->set_rate(static_cast<int8_t>(arg));
                break;
            case 4:
                player->pause();
                break;
            case 5:
                player->resume();
                break;
            case 6:
                (void)player->get_position();
                break;
            default:
                if (push) {
                    // Lets the thread deliver a few frames, for at most a few
                    // milliseconds: a paused or ended player delivers none.
                    const int seen = delivered.load();
                    for (int i = 0; i < 20 && delivered.load() < seen + (arg % 8); ++i)
                        ::usleep(100);
                }
                break;
        }
    }
    if (player->uninit() != 0) std::abort();
    return 0;
}
