// The control link reads the server's stream in pieces of any size: cut in
// random chunk splits, the same messages must come out, in the same order and
// up to the same stop, as from the whole stream handed over at once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nat2/pj2/ctrling.h"
#include "nat2/pj2/session_connecter.h"

namespace {

// A message whose first byte is this stops the reading, as CTRLLED-INFO does.
constexpr uint8_t k_stop_mark = 0xFF;

struct seen_t {
    std::vector<std::vector<uint8_t>> messages;
};

bool hand(void* ctx, const xstun_msg& m) {
    const auto* p = reinterpret_cast<const uint8_t*>(&m);
    static_cast<seen_t*>(ctx)->messages.emplace_back(p, p + sizeof m);
    return p[0] != k_stop_mark;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First byte: how many chunk sizes follow (two bytes each); then the stream.
    if (size < 1) return 0;
    const size_t n_chunks = data[0] % 32;
    if (size < 1 + 2 * n_chunks) return 0;
    std::vector<size_t> chunks;
    for (size_t i = 0; i < n_chunks; ++i)
        chunks.push_back(1 + (data[1 + 2 * i] | (data[2 + 2 * i] << 8)) % 1024);
    const uint8_t* stream = data + 1 + 2 * n_chunks;
    const size_t stream_size = size - 1 - 2 * n_chunks;

    seen_t whole;
    bool stopped = false;
    xstun_frame(stream, stream_size, &hand, &whole, &stopped);

    seen_t split;
    xstun_read_buffer buf;
    size_t at = 0;
    size_t k = 0;
    bool split_stopped = false;
    while (at < stream_size && !split_stopped) {
        size_t chunk = chunks.empty() ? stream_size : chunks[k++ % chunks.size()];
        while (chunk > 0 && at < stream_size && !split_stopped) {
            // One read fills at most the room the buffer has left.
            const size_t n = std::min({chunk, buf.space(), stream_size - at});
            std::memcpy(buf.tail(), stream + at, n);
            at += n;
            chunk -= n;
            buf.commit(n, [&](const uint8_t* d, size_t total, size_t* keep) {
                bool s = false;
                *keep = total - xstun_frame(d, total, &hand, &split, &s);
                if (s) split_stopped = true;
            });
        }
    }
    if (whole.messages != split.messages || stopped != split_stopped) __builtin_trap();
    return 0;
}
