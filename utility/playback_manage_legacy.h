#pragma once
// Readers of the older record files, versions 1 and 2: no index, unpadded
// records, and an optional end block that marks where the frames end.

#include <cstdint>

#include "utility/playback_manage.h"

class playback_manage_legacy_t : public playback_manage_t {
public:
    ~playback_manage_legacy_t() override;

    int open(const char* path, record_file_info* info) override;
    void close() override;
    bool seek(double percent) override;
    bool read_next(playback_frame_info_* frame, bool with_data) override;
    bool read_prev(playback_frame_info_* frame, bool with_data) override;
    uint64_t base_time() override;
    bool resync() override;

protected:
    explicit playback_manage_legacy_t(uint32_t version);

private:
    int read_end_block();
    uint64_t header_duration(const unsigned char* header) const;
    bool scan_duration(uint64_t* duration);

    uint32_t version_;
};

class playback_manage_v1_t : public playback_manage_legacy_t {
public:
    playback_manage_v1_t() : playback_manage_legacy_t(1) {}
};

class playback_manage_v2_t : public playback_manage_legacy_t {
public:
    playback_manage_v2_t() : playback_manage_legacy_t(2) {}
};
