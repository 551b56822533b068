#pragma once
// The flag shared between the live player and one background connect
// attempt: the player clears it to tell a stale attempt to give up. Atomic,
// so the attempt may read it without the player's lock.

#include <atomic>

class QVThreadJudge {
public:
    void SetValueOfBool(bool value) { isStart_.store(value); }
    bool GetValueOfBool() const { return isStart_.load(); }

private:
    std::atomic<bool> isStart_{false};
};
