#pragma once
// The resident set of this process as the kernel counts it: what the soak
// compares between the warmed-up start and the end.

#include <unistd.h>

#include <cstdio>

namespace soak {

// Bytes resident now, or -1 when /proc cannot say.
inline long resident_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long pages = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? resident * ::sysconf(_SC_PAGESIZE) : -1;
}

inline double mebibytes(long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace soak
