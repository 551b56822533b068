/*
 * Ring of byte records. front_ is the next slot to read and rear_ the next to write. Equal indices
 * mean empty, so one slot always stays unused to tell full from empty. Every member is read and
 * written under lock_.
 */
#include "app/live/common/NSCycleBuffer.h"

#include <cstring>

NSCycleBuffer::NSCycleBuffer(int64_t capacity, int64_t bytes_per_buffer)
    : capacity_(capacity < 2 ? 2 : capacity), slots_(static_cast<size_t>(capacity_)) {
    const size_t reserve = bytes_per_buffer > 0 ? static_cast<size_t>(bytes_per_buffer) : 0;
    for (Slot& s : slots_) s.bytes.resize(reserve);
}

NSCycleBuffer::~NSCycleBuffer() {
    std::lock_guard lock(lock_);
    slots_.clear();
    count_ = 0;
}

bool NSCycleBuffer::enqueue(const void* bytes, int64_t length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return false;
    std::lock_guard lock(lock_);
    // Capacity 3 with front 0 and rear 2: (2+1)%3 is 0, so the ring is full after two records.
    if ((rear_ + 1) % capacity_ == front_) return false;  // full: the record is dropped
    Slot& slot = slots_[static_cast<size_t>(rear_)];
    // A longer record grows the slot once; later shorter ones reuse it.
    if (static_cast<int64_t>(slot.bytes.size()) < length)
        slot.bytes.resize(slot.bytes.size() + static_cast<size_t>(length));
    // A zero-length record copies nothing but still takes a slot and counts as a record.
    if (length > 0) std::memcpy(slot.bytes.data(), bytes, static_cast<size_t>(length));
    slot.length = length;
    rear_ = (rear_ + 1) % capacity_;
    ++count_;
    return true;
}

const uint8_t* NSCycleBuffer::dequeue(int64_t* length) {
    std::lock_guard lock(lock_);
    if (front_ == rear_) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    Slot& slot = slots_[static_cast<size_t>(front_)];
    if (length != nullptr) *length = slot.length;
    front_ = (front_ + 1) % capacity_;
    --count_;
    // Points into the slot's own vector, so the bytes stay the same until that slot is written
    // again.
    return slot.bytes.data();
}

int64_t NSCycleBuffer::count() const {
    std::lock_guard lock(lock_);
    return count_;
}

// Only the indices and the count go back to zero; the slots keep their bytes and sizes.
void NSCycleBuffer::reset() {
    std::lock_guard lock(lock_);
    front_ = 0;
    rear_ = 0;
    count_ = 0;
}
