#pragma once
// Resident memory of the benchmark process, read from /proc/self/status.

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

namespace bench_memory {

// A field of /proc/self/status in KiB, 0 when absent.
inline long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return 0;
}

// The process's peak resident memory (VmHWM), in MiB.
inline double peak_rss_mib() {
    return static_cast<double>(status_kib("VmHWM")) / 1024.0;
}

// Peak resident memory of the process, reset to the current size: the
// growth of the peak over a run is what the run needed at most.
class peak_growth {
public:
    peak_growth() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = status_kib("VmRSS");
    }
    double grown_mib() const { return static_cast<double>(status_kib("VmHWM") - base_) / 1024.0; }

private:
    long base_;
};

}  // namespace bench_memory
