/*
 * Wraps one read-only file descriptor. open accepts only regular files, read repeats positioned
 * reads until the request is met or the file ends, and size asks the system on each call.
 */
#include "utility/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace utility {

CFileReader::~CFileReader() {
    close();
}

bool CFileReader::open(const char* path) {
    close();
    if (!path || !*path) return false;
    int fd;
    do {
        // Retried for as long as a signal interrupts the call.
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    // Rejects directories, devices and pipes, so sizes and offsets always refer to a plain file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool CFileReader::read(uint64_t offset, void* buffer, size_t length, size_t* count) const {
    size_t done = 0;
    if (fd_ >= 0) {
        auto* out = static_cast<char*>(buffer);
        while (done < length) {
            const ssize_t r =
                ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            // Zero means end of file. For example, 10 bytes asked at offset 95 of a 100-byte file
            // store 5 in count and return false.
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
    }
    if (count) *count = done;
    return done == length && fd_ >= 0;
}

uint64_t CFileReader::size() const {
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

void CFileReader::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    // Reset so that a second close, or the destructor after close, does nothing.
    fd_ = -1;
}

}  // namespace utility
