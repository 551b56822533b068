#pragma once
// Input file of the record readers: positioned reads, no state but the open
// file.

#include <cstddef>
#include <cstdint>

namespace utility {

class CFileReader {
public:
    CFileReader() = default;
    ~CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // Opens an existing file for reading; an open file is closed first.
    bool open(const char* path);
    bool is_open() const { return fd_ >= 0; }

    // Reads up to length bytes at offset and stores the number read into
    // count (when given). False unless all length bytes were read.
    bool read(uint64_t offset, void* buffer, size_t length, size_t* count = nullptr) const;

    // Size of the open file in bytes, 0 when none is open.
    uint64_t size() const;

    void close();

private:
    int fd_ = -1;
};

}  // namespace utility
