#pragma once
// Reader of version-3 record files, the version the writer produces.

#include <cstdint>
#include <vector>

#include "utility/playback_manage.h"

class playback_manage_v3_t : public playback_manage_t {
public:
    playback_manage_v3_t();
    ~playback_manage_v3_t() override;

    int open(const char* path, record_file_info* info) override;
    void close() override;
    bool seek(double percent) override;
    bool read_next(playback_frame_info_* frame, bool with_data) override;
    bool read_prev(playback_frame_info_* frame, bool with_data) override;
    uint64_t base_time() override;

private:
    // A recording that was never finished (its header still provisional)
    // is read up to its last complete frame, and its index rebuilt.
    int open_unfinished(record_file_info* info);
    // Where the frames of an unfinished file end if it already holds a
    // complete index behind them (the writer stopped between index and
    // header); 0 when it does not.
    uint32_t index_behind_frames();
    bool index_entry(uint32_t i, _QV_VIDEO_INDEX* entry);

    uint64_t duration_ = 0;
    // A finished file's entries are read from the file at index_at_; those
    // rebuilt for an unfinished one are held here.
    std::vector<_QV_VIDEO_INDEX> rebuilt_;
    uint32_t index_at_ = 0;
    uint32_t index_count_ = 0;
    uint32_t index_size_ = 0;
};
