/*
 * Tracks the last key, video and audio record and, when a frame falls due, appends one entry
 * naming the record a player starts from. add_frame notes the frame before checking whether it is
 * due, so that frame itself can become the entry; save and restore undo a frame that was noted but
 * then not written.
 */
#include "utility/record_index.h"

namespace utility {

using record_format::k_index_interval_ms;

uint32_t record_index_builder_t::entries_due(uint64_t ts) const {
    if (!has_entry_) return 1;
    // A time stamp that went back opens no new stretch.
    return ts >= last_entry_ts_ && ts - last_entry_ts_ >= k_index_interval_ms ? 1 : 0;
}

void record_index_builder_t::add_frame(uint32_t type, uint64_t ts, uint64_t t, uint32_t offset) {
    updata_record(type, t, offset);
    if (!entries_due(ts)) return;
    // With gap equal to t on the first entry, even a record still at its default time 0 passes
    // recent, so the key record is chosen.
    insert_index(t, has_entry_ ? ts - last_entry_ts_ : t);
    has_entry_ = true;
    last_entry_ts_ = ts;
}

void record_index_builder_t::updata_record(uint32_t type, uint64_t t, uint32_t offset) {
    switch (type) {
        case QV_V3_FRAME_KEY:
            key_ = {t, offset};
            break;
        case QV_V3_FRAME_VIDEO:
            video_ = {t, offset};
            break;
        case QV_V3_FRAME_AUDIO_5:
        case QV_V3_FRAME_AUDIO_6:
            audio_ = {t, offset};
            break;
        default:
            break;
    }
}

// A record is recent when its frame came no earlier than the frame of the
// previous entry.
bool record_index_builder_t::recent(const last_frame_t& r, uint64_t t, uint64_t gap) const {
    // The difference is signed, so a record newer than t also counts as recent; for t=5000,
    // time=3000 and gap=3000, 2000<=3000 holds.
    return static_cast<int64_t>(t - r.time) <= static_cast<int64_t>(gap);
}

void record_index_builder_t::insert_index(uint64_t t, uint64_t gap) {
    _QV_VIDEO_INDEX entry = 0;
    if (recent(key_, t, gap)) {
        entry = key_.offset;
    } else if (recent(video_, t, gap)) {
        // Plain frames need the key frame they depend on.
        entry = key_.offset;
    } else if (recent(audio_, t, gap)) {
        entry = audio_.offset;
        key_ = {};
        video_ = {};
    } else {
        key_ = {};
        video_ = {};
        audio_ = {};
    }
    entries_.push_back(entry);
}

record_index_builder_t::saved_t record_index_builder_t::save() const {
    return {key_, video_, audio_, last_entry_ts_, has_entry_, entries_.size()};
}

void record_index_builder_t::restore(const saved_t& s) {
    key_ = s.key;
    video_ = s.video;
    audio_ = s.audio;
    last_entry_ts_ = s.last_entry_ts;
    has_entry_ = s.has_entry;
    entries_.resize(s.entries);
}

}  // namespace utility
