// Record files come from the phone's storage and may be damaged, cut short
// or not record files at all: the version probe, the reader factory and any
// sequence of reads, seeks and resynchronisations on whatever opens must run
// without fault and stay inside the file.
//
// Input: the file's bytes, then (taken from the end) the number of steps and
// two bytes per step: the operation and its argument.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bas/mem.h"
#include "record_scratch.h"
#include "utility/record_format.h"
#include "utility/record_reader.h"

namespace {

// The steps one input may run; enough to walk across several records.
constexpr int k_max_steps = 64;

const std::string& scratch_path() {
    static const std::string path = fuzz_support::record_scratch_path("record");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)probe_record_version(data, size);

    FuzzedDataProvider in(data, size);
    const int steps = in.ConsumeIntegralInRange<int>(0, k_max_steps);
    std::vector<std::pair<uint8_t, uint8_t>> ops;
    for (int i = 0; i < steps; ++i) {
        const uint8_t op = in.ConsumeIntegral<uint8_t>();
        const uint8_t arg = in.ConsumeIntegral<uint8_t>();
        ops.emplace_back(op, arg);
    }
    const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
    FILE* out = std::fopen(scratch_path().c_str(), "wb");
    if (!out) return 0;
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    record_file_info info{};
    int code = 0;
    std::unique_ptr<playback_manage_t> reader =
        open_record_reader(scratch_path().c_str(), &info, &code);
    // An open reader holds the file; the name is not needed any more.
    ::unlink(scratch_path().c_str());
    if (!reader) return 0;
    for (const auto& [op, arg] : ops) {
        playback_frame_info_ f;
        const bool with_data = arg & 1;
        switch (op % 6) {
            case 0:
                if (reader->read_next(&f, with_data)) fuzz_support::check_frame(f);
                break;
            case 1:
                if (reader->read_prev(&f, with_data)) fuzz_support::check_frame(f);
                break;
            case 2:
                // Values just outside 0..100 as well.
                reader->seek(static_cast<double>(arg) * 110.0 / 255.0 - 5.0);
                break;
            case 3:
                (void)reader->base_time();
                break;
            case 4:
                (void)reader->resync();
                break;
            default:
                // Read on to the end, as a player does.
                for (int i = 0; i < 256 && reader->read_next(&f, false); ++i) {
                }
                break;
        }
        mem_free(f.data);
    }
    reader->close();
    return 0;
}
