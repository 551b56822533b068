#pragma once
// What the fuzz targets of recording files share: the file each input is
// written to, and the check that a frame's payload is as long as it says.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "utility/playback_frame_info.h"

namespace fuzz_support {

// A file of this process's own in TMPDIR (or /tmp), named after the target.
inline std::string record_scratch_path(const char* target) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qv_fuzz_" + target + "_" +
           std::to_string(::getpid()) + ".qvv";
}

// Touching the payload's last byte finds a short allocation.
inline void check_frame(const playback_frame_info_& f) {
    if (!f.data || f.length <= 0) return;
    volatile unsigned char last = static_cast<const unsigned char*>(f.data)[f.length - 1];
    (void)last;
}

}  // namespace fuzz_support
