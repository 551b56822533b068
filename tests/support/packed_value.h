#pragma once
// Packed records in tests. A field's address may be misaligned, so it is
// copied out by value (val) before anything (EXPECT_EQ, push_back,
// emplace_back) takes it by reference; and a caller may hand the SDK a record
// at any address its packing allows, which misaligned_copy reproduces.

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace qv_test {

template <class T>
T val(T v) {
    return v;
}

// A copy of a record at an address 4 bytes past an 8-byte boundary: where a
// record packed to 4 (or 1) may lie, and where its pointer fields are
// misaligned.
template <class T>
class misaligned_copy {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 4);

public:
    explicit misaligned_copy(const T& record) { std::memcpy(bytes_ + 4, &record, sizeof(T)); }
    misaligned_copy(const misaligned_copy&) = delete;
    misaligned_copy& operator=(const misaligned_copy&) = delete;
    const T* get() const { return reinterpret_cast<const T*>(bytes_ + 4); }

private:
    alignas(8) unsigned char bytes_[sizeof(T) + 4];
};

}  // namespace qv_test
