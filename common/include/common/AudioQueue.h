#pragma once
// A first-in first-out queue of floats that grows instead of discarding,
// shared safely between one writing and one reading thread.
//
// The floats live in a ring; a write that would fill the ring moves the
// queued floats into a larger one first. Every operation holds the queue's
// lock for its whole duration, so a reader never sees half a write.
#include <cstdint>
#include <vector>

#include "win32/sync.h"

class CAudioQueue {
public:
    // An empty queue with room for `capacity` floats that grows by at least
    // `growthStep` floats at a time (both at least 1).
    explicit CAudioQueue(int capacity = 2048, int growthStep = 2048);
    CAudioQueue(const CAudioQueue&) = delete;
    CAudioQueue& operator=(const CAudioQueue&) = delete;
    virtual ~CAudioQueue() = default;

    // Appends `count` floats from `src`, growing the storage when they would
    // not leave at least one free slot. Nothing happens for count <= 0.
    // Throws std::bad_alloc when the storage cannot grow; the queue is then
    // unchanged.
    void Write(const float* src, int count);

    // Moves up to `count` of the oldest floats into `dst` and answers how
    // many it moved: all of them when that many are queued, else every
    // queued float. Never reads past what was written.
    int Read(float* dst, int count);

    // Number of floats queued (written minus read).
    std::int64_t GetCount() const;
    // Floats taken out and put in since construction or the last Reset.
    std::int64_t GetReadPosition() const;
    std::int64_t GetWritePosition() const;
    // Floats the storage holds; the queue always keeps one of them free.
    int GetCapacity() const;

    // Drops every queued float and sets both positions back to 0; the
    // storage keeps its size.
    void Reset();

private:
    // Enlarges the storage by max(growth step, needed) floats and moves the
    // queued floats to its start. Called by Write with the lock held.
    void Grow(int needed);
    int ReadLocked(float* dst, int count);

    mutable CCriticalSection m_lock;
    std::int64_t m_nReadPos = 0;
    std::int64_t m_nWritePos = 0;
    std::vector<float> m_storage; // the ring: index = position mod size
    int m_nGrowthStep;
};
