#pragma once
// The seek index of a version-3 recording: one entry for the first frame and
// one whenever 3000 ms of stream time have passed since the previous entry,
// each pointing at the record a player should start from for that stretch.
// The writer builds it while recording; a reader rebuilds it the same way
// when a recording was never finished.

#include <cstdint>
#include <vector>

#include "utility/record_format.h"

namespace utility {

class record_index_builder_t {
public:
    // The last frame of one kind: its time from the first frame and the
    // offset of its record from the end of the header.
    struct last_frame_t {
        uint64_t time = 0;
        uint32_t offset = 0;
    };

    // What a frame that is then not written must not leave behind.
    struct saved_t {
        last_frame_t key, video, audio;
        uint64_t last_entry_ts;
        bool has_entry;
        size_t entries;
    };

    // Notes a frame of file type `type` at frame time t whose record begins
    // at `offset` (from the end of the header), and adds an entry when one is
    // due at stream time stamp ts.
    void add_frame(uint32_t type, uint64_t ts, uint64_t t, uint32_t offset);

    // Remembers the frame in the last-frame record of its kind; a key-frame
    // piece (type 2) changes none.
    void updata_record(uint32_t type, uint64_t t, uint32_t offset);
    // Appends the entry for a stretch that begins at frame time t, gap being
    // the stream time since the previous entry.
    void insert_index(uint64_t t, uint64_t gap);

    const std::vector<_QV_VIDEO_INDEX>& entries() const { return entries_; }
    // Byte size of the entries as stored in the file.
    uint32_t index_size() const { return static_cast<uint32_t>(entries_.size() * 4); }
    // Entries the next frame would add at stream time stamp ts (0 or 1).
    uint32_t entries_due(uint64_t ts) const;

    saved_t save() const;
    void restore(const saved_t& s);

private:
    bool recent(const last_frame_t& r, uint64_t t, uint64_t gap) const;

    last_frame_t key_;
    last_frame_t video_;
    last_frame_t audio_;
    uint64_t last_entry_ts_ = 0;
    // The first frame always makes the first entry, whatever its time stamp.
    bool has_entry_ = false;
    std::vector<_QV_VIDEO_INDEX> entries_;
};

}  // namespace utility
