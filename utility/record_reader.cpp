/*
 * Reads the first 32 bytes to pick the version-1, 2 or 3 reader, then lets that reader open the
 * file. The probing reader lives in its own block, so it is gone before the chosen reader opens
 * the path.
 */
#include "utility/record_reader.h"

#include "utility/file_reader.h"
#include "utility/playback_manage_legacy.h"
#include "utility/playback_manage_v3.h"
#include "utility/utility_errors.h"

using namespace utility::record_format;

std::unique_ptr<playback_manage_t> open_record_reader(const char* path, record_file_info* info,
                                                      int* code) {
    int failure = 0;
    int version = -1;
    {
        utility::CFileReader probe;
        unsigned char first[k_probe_size];
        if (!probe.open(path))
            failure = k_util_err_open;
        else if (!probe.read(0, first, sizeof first))
            failure = k_util_err_short;
        else
            version = probe_record_version(first, sizeof first);
    }
    std::unique_ptr<playback_manage_t> reader;
    if (!failure) {
        if (version == 1)
            reader = std::make_unique<playback_manage_v1_t>();
        else if (version == 2)
            reader = std::make_unique<playback_manage_v2_t>();
        else if (version == 3)
            reader = std::make_unique<playback_manage_v3_t>();
        // An unknown version leaves reader null and reports the same code as a reader whose open
        // fails.
        if (!reader || reader->open(path, info) != 0) {
            reader.reset();
            failure = k_util_err_not_record;
        }
    }
    if (failure && code) *code = failure;
    return reader;
}
