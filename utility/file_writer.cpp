#include "utility/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace utility {

namespace {
// Pieces handed to one system call; a frame is at most three.
constexpr int k_max_parts = 8;
// Recordings and snapshots show the user's cameras: readable by the user
// alone, whatever the umask.
constexpr mode_t k_file_mode = 0600;
}  // namespace

CFileWriter::~CFileWriter() {
    close();
}

bool CFileWriter::open(const char* path) {
    close();
    if (!path || !*path) return false;
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, k_file_mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // An existing plain file written anew is closed to others as well.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd, k_file_mode);
    fd_ = fd;
    path_ = path;
    pos_ = 0;
    end_ = 0;
    return true;
}

bool CFileWriter::write(const void* buffer, size_t length) {
    iovec part{const_cast<void*>(buffer), length};
    return write_parts(&part, 1);
}

bool CFileWriter::write_parts(const iovec* parts, int count) {
    if (fd_ < 0 || count < 0 || count > k_max_parts) return false;
    iovec left[k_max_parts];
    int n = 0;
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (parts[i].iov_len == 0) continue;
        left[n++] = parts[i];
        total += parts[i].iov_len;
    }
    const uint64_t begin = pos_;
    iovec* cur = left;
    size_t done = 0;
    while (done < total) {
        const ssize_t w = ::pwritev(fd_, cur, n, static_cast<off_t>(pos_));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // An append that stopped half-way is taken back; bytes that
            // overwrote earlier ones cannot be, and stay as far as they got.
            if (begin >= end_ && ::ftruncate(fd_, static_cast<off_t>(begin)) == 0) pos_ = begin;
            if (pos_ > end_) end_ = pos_;
            return false;
        }
        size_t k = static_cast<size_t>(w);
        done += k;
        pos_ += k;
        while (n > 0 && k >= cur->iov_len) {
            k -= cur->iov_len;
            ++cur;
            --n;
        }
        if (n > 0) {
            cur->iov_base = static_cast<char*>(cur->iov_base) + k;
            cur->iov_len -= k;
        }
    }
    if (pos_ > end_) end_ = pos_;
    return true;
}

bool CFileWriter::seek(uint64_t offset) {
    if (fd_ < 0) return false;
    pos_ = offset;
    return true;
}

bool CFileWriter::sync() {
    if (fd_ < 0) return false;
    int r;
    do {
        r = ::fdatasync(fd_);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

void CFileWriter::discard() {
    if (fd_ < 0) return;
    struct stat st {};
    const bool plain = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    close();
    if (plain) ::unlink(path_.c_str());
}

bool CFileWriter::close() {
    if (fd_ < 0) return false;
    const int r = ::close(fd_);
    fd_ = -1;
    pos_ = 0;
    end_ = 0;
    return r == 0;
}

}  // namespace utility
