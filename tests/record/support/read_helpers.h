/*
 * Turns a playback_manage_t into seen_frame values for comparison. next and prev wrap read_next
 * and read_prev, and read_to_end loops next. open_reader opens a file and reports failures.
 * expected_frames derives what a recording of given frame_specs should read back as.
 */
#pragma once
// Walking a reader in tests: frames as (kind, time, length), payloads freed.

#include <memory>
#include <vector>

#include "bas/mem.h"
#include "record/support/record_files.h"
#include "tests/support/packed_value.h"
#include "utility/playback_manage.h"
#include "utility/record_reader.h"

namespace record_test {

struct seen_frame {
    int32_t kind;
    uint64_t time;
    int32_t length;
    // The defaulted equality lets EXPECT_EQ compare whole frame vectors, and the stream operator
    // prints a mismatch.
    bool operator==(const seen_frame&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const seen_frame& f) {
    return os << "{kind " << f.kind << ", time " << f.time << ", length " << f.length << "}";
}

inline bool next(playback_manage_t& r, seen_frame* out, bytes_t* payload = nullptr) {
    playback_frame_info_ f;
    // The reader is asked for payload bytes only when the caller wants them copied out.
    const bool ok = r.read_next(&f, payload != nullptr);
    if (ok) {
        *out = {f.kind, f.time, f.length};
        if (payload) {
            const auto* p = static_cast<const unsigned char*>(f.data);
            payload->assign(p, p + f.length);
        }
    }
    // The data is freed whether or not the read succeeded.
    mem_free(f.data);
    return ok;
}

inline bool prev(playback_manage_t& r, seen_frame* out) {
    playback_frame_info_ f;
    // prev never asks for data, so no data pointer may come back.
    const bool ok = r.read_prev(&f, false);
    if (ok) *out = {f.kind, f.time, f.length};
    EXPECT_EQ(qv_test::val(f.data), nullptr);
    return ok;
}

inline std::vector<seen_frame> read_to_end(playback_manage_t& r, size_t limit = 1000000) {
    std::vector<seen_frame> out;
    seen_frame f{};
    while (out.size() < limit && next(r, &f)) out.push_back(f);
    return out;
}

// When info is null, a local record_file_info is used instead. A failed open is only an EXPECT, so
// callers must still check for null.
inline std::unique_ptr<playback_manage_t> open_reader(const std::string& path,
                                                      record_file_info* info = nullptr) {
    record_file_info local{};
    int code = 0;
    auto r = open_record_reader(path.c_str(), info ? info : &local, &code);
    EXPECT_NE(r, nullptr) << path << " code " << std::hex << code;
    return r;
}

// What the writer's recording of frames reads back as, kinds mapped.
inline std::vector<seen_frame> expected_frames(const std::vector<frame_spec>& frames,
                                               bool media_head = true) {
    std::vector<seen_frame> out;
    if (frames.empty()) return out;
    const uint64_t start = frames.front().ts;
    for (const frame_spec& f : frames) {
        // Device 0 maps to kind 0, device 1 to kind 1, and every other device type to kind 2. The
        // length counts the full payload: video with coded 300 and a media head is 16 + 5 + 295 =
        // 316 bytes.
        const int32_t kind = f.device_type == 0 ? 0 : f.device_type == 1 ? 1 : 2;
        const int32_t length =
            static_cast<int32_t>(frame_payload(f.device_type, f.ts, f.coded, media_head).size());
        out.push_back({kind, f.ts - start, length});
    }
    return out;
}

}  // namespace record_test
