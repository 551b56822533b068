#pragma once
// The read window of a record reader: 2 MiB of the file's frame data held in
// memory, slid in 1 MiB steps as a reader walks forwards or backwards, so
// that disk reads stay large and a walk back through the file does not read
// every byte again. Only the frame data region is ever loaded.

#include <cstdint>
#include <memory>

#include "bas/mem.h"
#include "utility/file_reader.h"

namespace utility {

class read_window_t {
public:
    // One step of the window; a window holds two.
    static constexpr uint32_t k_half_size = 1024 * 1024;
    static constexpr uint32_t k_window_size = 2 * k_half_size;

    // Sets the file and the frame data region [data_start, data_end); drops
    // what was loaded.
    void attach(const CFileReader* file, uint32_t data_start, uint32_t data_end);

    // Allocates the buffer when there is none, loads the data from offset on
    // and puts the cursor there. False for an offset beyond the data end or
    // a failed read (the cursor then still moves).
    bool fill(uint32_t offset);

    uint32_t position() const { return cursor_; }
    void set_position(uint32_t offset) { cursor_ = offset; }
    uint32_t data_start() const { return data_start_; }
    uint32_t data_end() const { return data_end_; }
    bool has_buffer() const { return buffer_ != nullptr; }

    // The n bytes at offset, loading them when needed (backward tells which
    // way the caller is walking, so that the window keeps what lies behind
    // it); null when they are not all inside the data region, n is larger
    // than the window, or the file cannot be read.
    const unsigned char* bytes(uint32_t offset, uint32_t n, bool backward = false);
    // Copies n bytes of the data region at offset; lengths larger than the
    // window are read from the file directly.
    bool copy(uint32_t offset, void* out, uint32_t n);

    // The first offset from, from + step, ... at which the four bytes
    // 00 00 00 01 begin inside the data region.
    bool find_forward(uint64_t from, uint32_t step, uint32_t* found);
    // The same for from, from - step, ... down to the data start.
    bool find_backward(int64_t from, uint32_t step, uint32_t* found);

    // Frees the buffer and forgets the file and the region.
    void release();

private:
    struct mem_deleter {
        void operator()(unsigned char* p) const { mem_free(p); }
    };

    bool covers(uint64_t offset, uint64_t n) const {
        return offset >= loaded_off_ && offset + n <= uint64_t{loaded_off_} + loaded_len_;
    }
    bool load(uint32_t offset, uint32_t n, bool backward);

    const CFileReader* file_ = nullptr;
    std::unique_ptr<unsigned char, mem_deleter> buffer_;
    uint32_t loaded_off_ = 0;  // file offset of buffer_[0]
    uint32_t loaded_len_ = 0;
    uint32_t cursor_ = 0;
    uint32_t data_start_ = 0;
    uint32_t data_end_ = 0;
};

}  // namespace utility
