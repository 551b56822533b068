#pragma once
// Output file of the record and snapshot writers. Every write goes straight
// to the system with no buffer of its own, so a crash of the process loses
// nothing that a write already reported as done, and a failed append is cut
// off again so that the file never ends in half a write.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace utility {

class CFileWriter {
public:
    CFileWriter() = default;
    ~CFileWriter();
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    // Creates the file, or empties an existing one, for writing; a plain
    // file is left readable and writable by its owner only. A path that is
    // null or empty fails. An open file is closed first.
    bool open(const char* path);
    bool is_open() const { return fd_ >= 0; }

    // Writes all bytes at the current position and moves past them. When
    // they cannot all be written, an append is undone (the file is cut back
    // to where it ended) and false is returned.
    bool write(const void* buffer, size_t length);
    // The same for several pieces written as one.
    bool write_parts(const iovec* parts, int count);

    bool seek(uint64_t offset);
    // The current position, or -1 when no file is open.
    int64_t tell() const { return fd_ >= 0 ? static_cast<int64_t>(pos_) : -1; }

    // Forces the written bytes to the storage, so that what is written
    // afterwards cannot reach it first.
    bool sync();
    // False when the file was not open or the system reported an error.
    bool close();
    // Closes the file and removes it, when it is a plain file this writer
    // created or emptied (never a device that happened to be named).
    void discard();

private:
    std::string path_;
    int fd_ = -1;
    uint64_t pos_ = 0;
    uint64_t end_ = 0;  // size of the file as written so far
};

}  // namespace utility
