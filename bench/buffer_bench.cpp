// Walking a chained buffer the way the socket gathers a message: a chain of
// 64 packet-sized blocks, every eighth of them a nested buffer of two halves.
// One case only sums the piece lengths (the cost of the walk itself), the
// other reads every byte of every piece.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bas/buffer.h"

namespace {

constexpr int k_blocks = 64;
constexpr int k_block_bytes = 1400;  // one Ethernet-sized payload
constexpr int k_nested_every = 8;

class packet_chain {
public:
    packet_chain() : bytes_(k_blocks * k_block_bytes) {
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 31);
        buf_ = buffer::create();
        for (int i = 0; i < k_blocks; ++i) {
            char* p = bytes_.data() + i * k_block_bytes;
            if (i % k_nested_every == k_nested_every - 1) {
                buffer* nested = buffer::create();
                nested->append_ptr(p, k_block_bytes / 2);
                nested->append_ptr(p + k_block_bytes / 2, k_block_bytes / 2);
                buf_->append_buf(nested);
                nested->release();
            } else {
                buf_->append_ptr(p, k_block_bytes);
            }
        }
    }
    ~packet_chain() { buf_->release(); }
    packet_chain(const packet_chain&) = delete;
    packet_chain& operator=(const packet_chain&) = delete;

    buffer* get() const { return buf_; }

private:
    std::vector<char> bytes_;
    buffer* buf_;
};

// The walk both cases share: each contiguous piece in order, as the
// iterator hands it out.
template <class Fn>
void for_each_piece(buffer* chain, Fn&& on_piece) {
    buffer_iterator it(chain, 0);
    for (;;) {
        void* data;
        int len;
        it.peek_data(&data, &len);
        if (!data) break;
        on_piece(static_cast<const unsigned char*>(data), len);
        it.advance(len);
    }
}

void BM_buffer_gather_pieces(benchmark::State& state) {
    packet_chain chain;
    int64_t pieces = 0;
    for (auto _ : state) {
        int64_t total = 0;
        for_each_piece(chain.get(), [&](const unsigned char*, int len) {
            total += len;
            ++pieces;
        });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * chain.get()->total_length());
    state.SetItemsProcessed(pieces);
}
BENCHMARK(BM_buffer_gather_pieces);

void BM_buffer_read_every_byte(benchmark::State& state) {
    packet_chain chain;
    for (auto _ : state) {
        uint64_t sum = 0;
        for_each_piece(chain.get(), [&](const unsigned char* p, int len) {
            for (int i = 0; i < len; ++i) sum += p[i];
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * chain.get()->total_length());
}
BENCHMARK(BM_buffer_read_every_byte);

}  // namespace
