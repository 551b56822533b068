// The frame ring's edges: full one short of capacity, empty, oversize and
// empty records, reset, and the lifetime of a dequeued record.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "app/live/common/NSCycleBuffer.h"
#include "app/live/common/QVLoginExID.h"
#include "app/live/common/QVThreadJudge.h"

namespace {

std::vector<uint8_t> record(int64_t n, uint8_t fill) {
    return std::vector<uint8_t>(static_cast<size_t>(n), fill);
}

TEST(NSCycleBufferTest, HoldsCapacityMinusOneAndDropsWhenFull) {
    NSCycleBuffer ring(NSCycleBuffer::k_video_slots, NSCycleBuffer::k_video_slot_bytes);
    for (int i = 0; i < 119; ++i) ASSERT_TRUE(ring.enqueue(record(10, uint8_t(i)).data(), 10)) << i;
    EXPECT_EQ(ring.count(), 119);
    EXPECT_FALSE(ring.enqueue(record(10, 0xEE).data(), 10));
    EXPECT_EQ(ring.count(), 119);
    // The oldest comes out first and the dropped one never does.
    int64_t len = -1;
    const uint8_t* p = ring.dequeue(&len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(p[0], 0);
    for (int i = 1; i < 119; ++i) EXPECT_EQ(ring.dequeue(&len)[0], uint8_t(i));
    EXPECT_EQ(ring.dequeue(&len), nullptr);
}

TEST(NSCycleBufferTest, EmptyDequeueGivesNullAndZero) {
    NSCycleBuffer ring(4, 16);
    int64_t len = 99;
    EXPECT_EQ(ring.dequeue(&len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(ring.count(), 0);
}

TEST(NSCycleBufferTest, OversizeAndEmptyRecordsAndBadInput) {
    NSCycleBuffer ring(4, 16);
    const auto big = record(5000, 0xAB);
    ASSERT_TRUE(ring.enqueue(big.data(), 5000));
    ASSERT_TRUE(ring.enqueue(nullptr, 0));  // a record of length 0
    int64_t len = 0;
    const uint8_t* p = ring.dequeue(&len);
    ASSERT_EQ(len, 5000);
    EXPECT_EQ(std::memcmp(p, big.data(), 5000), 0);
    p = ring.dequeue(&len);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(len, 0);
    // The grown slot serves shorter records later.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(ring.enqueue(record(8, 1).data(), 8));
        ring.dequeue(&len);
        EXPECT_EQ(len, 8);
    }
    EXPECT_FALSE(ring.enqueue(nullptr, 5));
    EXPECT_FALSE(ring.enqueue(big.data(), -1));
    EXPECT_EQ(ring.count(), 0);
}

TEST(NSCycleBufferTest, ResetEmptiesAndRefillsFromSlotZero) {
    NSCycleBuffer ring(4, 16);
    ring.enqueue(record(3, 1).data(), 3);
    ring.enqueue(record(3, 2).data(), 3);
    int64_t len = 0;
    const uint8_t* first = ring.dequeue(&len);
    ring.reset();
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.dequeue(&len), nullptr);
    ASSERT_TRUE(ring.enqueue(record(3, 7).data(), 3));
    // Slot 0 again: the same storage the first record came from.
    EXPECT_EQ(ring.dequeue(&len), first);
}

TEST(NSCycleBufferTest, DequeuedBytesSurviveAFullRefillUntilTheNextDequeue) {
    NSCycleBuffer ring(NSCycleBuffer::k_video_slots, NSCycleBuffer::k_video_slot_bytes);
    for (int i = 0; i < 119; ++i) ring.enqueue(record(64, uint8_t(i)).data(), 64);
    int64_t len = 0;
    const uint8_t* held = ring.dequeue(&len);
    ASSERT_TRUE(ring.enqueue(record(64, 0xFF).data(), 64));
    EXPECT_FALSE(ring.enqueue(record(64, 0xFE).data(), 64));  // full again
    EXPECT_EQ(held[0], 0);
    EXPECT_EQ(held[63], 0);
}

TEST(NSCycleBufferTest, OneProducerOneConsumerSeeEveryRecordInOrder) {
    NSCycleBuffer ring(NSCycleBuffer::k_audio_slots, NSCycleBuffer::k_audio_slot_bytes);
    constexpr int k_records = 20000;
    std::thread producer([&] {
        for (int i = 0; i < k_records;) {
            const int v = i;
            if (ring.enqueue(&v, sizeof v))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int expected = 0;
    while (expected < k_records) {
        int64_t len = 0;
        const uint8_t* p = ring.dequeue(&len);
        if (p == nullptr) {
            std::this_thread::yield();
            continue;
        }
        int v = -1;
        ASSERT_EQ(len, static_cast<int64_t>(sizeof v));
        std::memcpy(&v, p, sizeof v);
        ASSERT_EQ(v, expected);
        ++expected;
    }
    producer.join();
}

// The count is read on other threads than the ones changing the ring (a sound
// player checks how much waits): it is always a count the ring really held.
TEST(NSCycleBufferTest, CountReadWhileTheRingChangesIsAlwaysInRange) {
    NSCycleBuffer ring(8, 4);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 20000; ++i) {
            ring.enqueue("abcd", 4);
            if (i % 3 != 0) ring.dequeue(nullptr);
            if (i % 1000 == 0) ring.reset();
        }
        done = true;
    });
    while (!done) {
        const int64_t n = ring.count();
        ASSERT_GE(n, 0);
        ASSERT_LT(n, ring.capacity());
    }
    changer.join();
}

TEST(NSCycleBufferTest, CapacitiesBelowTwoStillWork) {
    // A ring of 0 or 1 slot would divide by zero or never hold a record.
    for (int64_t capacity : {int64_t{0}, int64_t{1}, int64_t{-5}}) {
        NSCycleBuffer ring(capacity, 16);
        EXPECT_EQ(ring.capacity(), 2);
        EXPECT_TRUE(ring.enqueue("a", 1));
        EXPECT_FALSE(ring.enqueue("b", 1));
        int64_t len = 0;
        EXPECT_EQ(ring.dequeue(&len)[0], 'a');
    }
}

TEST(NSCycleBufferTest, JudgeAndHolder) {
    QVThreadJudge judge;
    EXPECT_FALSE(judge.GetValueOfBool());
    judge.SetValueOfBool(true);
    EXPECT_TRUE(judge.GetValueOfBool());
    QVLoginExID holder;
    int dummy = 0;
    holder.SetLoginExID(reinterpret_cast<sdk_device_handle>(&dummy));
    EXPECT_EQ(holder.GetLoginExID(), reinterpret_cast<sdk_device_handle>(&dummy));
}

}  // namespace
