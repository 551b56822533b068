#pragma once
// Version-3 files built byte by byte, for shapes the writer never produces.

#include "record/support/record_files.h"

namespace record_test {

class v3_file {
public:
    v3_file() : data_(224, 0) {
        std::memcpy(data_.data(), "qvv v3.0", 8);
        put_u32(data_, 32, 224);
    }
    void set_times(uint64_t start, uint64_t end) {
        put_u64(data_, 68, start);
        put_u64(data_, 76, end);
    }
    // Appends a record; its offset from the end of the header.
    uint32_t add(uint32_t type, uint64_t time, const bytes_t& payload) {
        const uint32_t at = static_cast<uint32_t>(data_.size() - 224);
        append_u32(data_, type);
        append_u64(data_, time);
        append_u32(data_, static_cast<uint32_t>(payload.size()));
        data_.insert(data_.end(), payload.begin(), payload.end());
        while (data_.size() % 4) data_.push_back(0);
        return at;
    }
    void finish(const std::vector<uint32_t>& index) {
        for (uint32_t e : index) append_u32(data_, e);
        append_u32(data_, static_cast<uint32_t>(index.size() * 4));
    }
    bytes_t& bytes() { return data_; }
    void save(const std::string& path) const { write_file(path, data_); }

private:
    bytes_t data_;
};

}  // namespace record_test
