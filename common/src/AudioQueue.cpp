/*
 * Queues float samples between callers in a ring buffer that grows instead of refusing data. Read
 * and write positions count samples upward without wrapping, their difference is the number
 * queued, and each modulo the storage size gives the array index. Every public method takes the
 * same lock, so each call sees a consistent pair.
 */
#include "common/AudioQueue.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

// Both values are raised to at least 1, since positions are taken modulo the storage size.
CAudioQueue::CAudioQueue(int capacity, int growthStep)
    : m_storage(static_cast<std::size_t>(std::max(capacity, 1))), m_nGrowthStep(std::max(growthStep, 1))
{
}

void CAudioQueue::Write(const float* src, int count)
{
    if (count <= 0) return;
    assert(src);
    std::lock_guard lock(m_lock);
    // Growing even on an exact fit keeps the queued count below the size: size 8 with 5 queued and
    // 3 arriving grows.
    if (m_nWritePos - m_nReadPos + count >= static_cast<std::int64_t>(m_storage.size()))
        Grow(count);

    const std::size_t size = m_storage.size();
    const std::size_t start = static_cast<std::size_t>(m_nWritePos % static_cast<std::int64_t>(size));
    // With size 8 and write position 6, 4 samples split into 2 at index 6 and 2 at index 0.
    const std::size_t first = std::min(static_cast<std::size_t>(count), size - start);
    std::memcpy(m_storage.data() + start, src, first * sizeof(float));
    std::memcpy(m_storage.data(), src + first, (static_cast<std::size_t>(count) - first) * sizeof(float));
    m_nWritePos += count;
}

int CAudioQueue::Read(float* dst, int count)
{
    std::lock_guard lock(m_lock);
    return ReadLocked(dst, count);
}

// The caller must hold m_lock. Returns fewer samples than asked when fewer are queued, and 0 for a
// negative count.
int CAudioQueue::ReadLocked(float* dst, int count)
{
    const std::int64_t queued = m_nWritePos - m_nReadPos;
    const int n = static_cast<int>(std::clamp<std::int64_t>(count, 0, queued));
    if (n == 0) return 0;
    assert(dst);
    const std::size_t size = m_storage.size();
    const std::size_t start = static_cast<std::size_t>(m_nReadPos % static_cast<std::int64_t>(size));
    const std::size_t first = std::min(static_cast<std::size_t>(n), size - start);
    std::memcpy(dst, m_storage.data() + start, first * sizeof(float));
    std::memcpy(dst + first, m_storage.data(), (static_cast<std::size_t>(n) - first) * sizeof(float));
    m_nReadPos += n;
    return n;
}

void CAudioQueue::Grow(int needed)
{
    // Write already holds this lock, so m_lock must be recursive.
    std::lock_guard lock(m_lock);
    const std::int64_t grown =
        static_cast<std::int64_t>(m_storage.size()) + std::max<std::int64_t>(m_nGrowthStep, needed);
    if (grown > std::numeric_limits<int>::max()) throw std::bad_alloc();
    std::vector<float> storage(static_cast<std::size_t>(grown)); // may throw: nothing changed yet
    const int moved = ReadLocked(storage.data(), static_cast<int>(m_nWritePos - m_nReadPos));
    m_storage.swap(storage);
    // The samples now start at index 0, so both positions restart and earlier position readings no
    // longer compare.
    m_nReadPos = 0;
    m_nWritePos = moved;
}

std::int64_t CAudioQueue::GetCount() const
{
    std::lock_guard lock(m_lock);
    return m_nWritePos - m_nReadPos;
}

std::int64_t CAudioQueue::GetReadPosition() const
{
    std::lock_guard lock(m_lock);
    return m_nReadPos;
}

std::int64_t CAudioQueue::GetWritePosition() const
{
    std::lock_guard lock(m_lock);
    return m_nWritePos;
}

int CAudioQueue::GetCapacity() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_storage.size());
}

void CAudioQueue::Reset()
{
    std::lock_guard lock(m_lock);
    m_nReadPos = 0;
    m_nWritePos = 0;
}
