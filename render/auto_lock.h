/*
 * Locks the given pthread mutex for the object's lifetime; copies are deleted, so each lock gets
 * one unlock.
 */
#pragma once
// Scoped lock over a pthread mutex.

#include <pthread.h>

class CAutoLockCS {
public:
    explicit CAutoLockCS(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
    ~CAutoLockCS() { pthread_mutex_unlock(mutex_); }
    CAutoLockCS(const CAutoLockCS&) = delete;
    CAutoLockCS& operator=(const CAutoLockCS&) = delete;

private:
    pthread_mutex_t* mutex_;
};
