#pragma once
// A locked, bounded first-in-first-out ring of byte records between producer
// threads (frame callbacks, decoders) and one consumer (a display or sound
// thread). Slots are allocated once and reused: a record is copied in once
// and handed out without a copy.
//
// The ring is full one slot short of its capacity (a 120-slot ring holds 119
// records), so the slot a dequeue returned cannot be refilled before the next
// dequeue: its bytes stay valid until the consumer's next dequeue or a reset.

#include <cstdint>
#include <mutex>
#include <vector>

class NSCycleBuffer {
public:
    // The sizes in use.
    static constexpr int64_t k_video_slots = 120;
    static constexpr int64_t k_video_slot_bytes = 2048;
    static constexpr int64_t k_audio_slots = 300;
    static constexpr int64_t k_audio_slot_bytes = 4096;

    // A capacity below 2 is raised to 2: such a ring could hold nothing.
    NSCycleBuffer(int64_t capacity, int64_t bytes_per_buffer);
    ~NSCycleBuffer();
    NSCycleBuffer(const NSCycleBuffer&) = delete;
    NSCycleBuffer& operator=(const NSCycleBuffer&) = delete;

    // Copies length bytes in; false (the record dropped, nothing changed)
    // when the ring is full or the record is unusable (negative length, or
    // no bytes for a positive length).
    bool enqueue(const void* bytes, int64_t length);
    // The oldest record's bytes (the slot's own storage) and its length;
    // null and 0 when empty.
    const uint8_t* dequeue(int64_t* length);
    // Discards every record; the slots stay.
    void reset();
    // Records held. Under the lock: a sound player reads it on one thread
    // while the ring changes on others.
    int64_t count() const;
    int64_t capacity() const { return capacity_; }

private:
    struct Slot {
        std::vector<uint8_t> bytes;  // capacity grows, never shrinks
        int64_t length = 0;
    };

    int64_t count_ = 0;
    int64_t capacity_;
    std::vector<Slot> slots_;
    mutable std::mutex lock_;
    int64_t rear_ = 0;
    int64_t front_ = 0;
};
