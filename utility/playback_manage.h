#pragma once
// Record file readers: one class per file version behind a common base. A
// reader reports a recording's stream parameters and duration and walks its
// frames forwards and backwards through a read window. Readers are not
// thread-safe; their user serialises the calls.

#include <cstdint>

#include "utility/file_reader.h"
#include "utility/playback_frame_info.h"
#include "utility/read_window.h"
#include "utility/record_format.h"

// What a reader's open reports about the recording. The caller zeroes it.
struct record_file_info {
    uint32_t version;
    uint64_t duration;  // milliseconds
    uint32_t video_format;
    uint32_t video_width;
    uint32_t video_height;
    uint32_t video_frame_rate;
    uint32_t audio_format;
    uint32_t audio_channels;
    uint32_t audio_sample_rate;
    char name[utility::record_format::k_text_field_size];
    char serial[utility::record_format::k_text_field_size];
};

// What differs between the versions' frame records.
struct record_layout_t {
    uint32_t head_size;
    uint32_t scan_step;  // start codes are looked for at this spacing
    bool padded;         // payloads padded to a multiple of 4
    bool time64;         // u64 time (else u32)
    bool (*forward_ok)(uint32_t type);
    bool (*backward_ok)(uint32_t type);
    int32_t (*kind)(uint32_t type);
};

class playback_manage_t {
public:
    playback_manage_t() = default;
    virtual ~playback_manage_t() = default;
    playback_manage_t(const playback_manage_t&) = delete;
    playback_manage_t& operator=(const playback_manage_t&) = delete;

    virtual int open(const char* path, record_file_info* info);
    virtual void close();
    // Positions at a percentage of the duration, 0 to 100.
    virtual bool seek(double percent);
    // The frame at the cursor, or the next good one after it; the caller owns
    // a payload read with data (mem_free). False at the end of the data.
    virtual bool read_next(playback_frame_info_* frame, bool with_data);
    // The nearest video frame before the cursor; the cursor then stands on
    // it, so that read_next returns it again.
    virtual bool read_prev(playback_frame_info_* frame, bool with_data);
    // Time stamp of the first frame, which frame times are counted from.
    virtual uint64_t base_time();
    virtual bool resync();

    // The file offset of the cursor, and putting it back there: the player
    // uses them to resume on a frame it has already read.
    uint32_t cursor() const { return window_.position(); }
    void set_cursor(uint32_t offset) { window_.set_position(offset); }

protected:
    struct record_head_t {
        uint32_t type = 0;
        uint64_t time = 0;
        uint32_t length = 0;
    };

    explicit playback_manage_t(const record_layout_t* layout) : layout_(layout) {}

    bool read_head(uint32_t offset, record_head_t* head, bool backward = false);
    uint32_t payload_bytes(uint32_t length) const;
    void fill_frame(const record_head_t& head, playback_frame_info_* frame) const;
    // The record whose head is at offset, when it passes for one: a type that
    // ok accepts, a length that ends no later than limit, and a payload that
    // holds the start code found at code.
    bool record_at(uint32_t offset, uint32_t code, bool (*ok)(uint32_t), uint32_t limit,
                   record_head_t* head);
    // The record a start code found at code belongs to. Recorded frames keep
    // the 16-byte media head in front of their coded data, sometimes two, so
    // the record head may stand 0, 16 or 32 bytes before the usual place.
    bool record_before_code(uint32_t code, uint32_t lowest, bool (*ok)(uint32_t), uint32_t limit,
                            uint32_t* offset, record_head_t* head);
    // Reads the payload of the record at offset into frame (with data) and
    // puts the cursor behind the record.
    bool take_payload(uint32_t offset, const record_head_t& head, bool with_data,
                      playback_frame_info_* frame);
    // Forward and backward walks shared by the versions; frames later than
    // end_time end the forward walk.
    bool walk_next(playback_frame_info_* frame, bool with_data, uint64_t end_time);
    bool walk_prev(playback_frame_info_* frame, bool with_data);
    // The first frame's time once its head is good, as the base time.
    bool first_frame_time(bool (*ok)(uint32_t), uint64_t* time);
    // base_time for the versions: the first frame's time, kept from the
    // first good read until the next open; 0 while there is none.
    uint64_t cached_base_time(bool (*ok)(uint32_t));
    // The stream parameters, which every version keeps at the same offsets.
    static void read_stream_fields(const unsigned char* header, record_file_info* info);
    // Opens the file and checks its size; a code, or 0.
    int open_file(const char* path, uint32_t header_size, unsigned char* header);
    static void copy_text(char* out, const unsigned char* field);

    const record_layout_t* layout_ = nullptr;
    uint32_t data_start_ = 0;
    uint32_t file_size_ = 0;
    uint32_t data_length_ = 0;
    utility::CFileReader file_;
    utility::read_window_t window_;
    uint64_t base_time_ = 0;
    bool first_frame_ = true;  // set again by each open
};
