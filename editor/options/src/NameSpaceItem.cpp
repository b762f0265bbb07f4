/*
 * Owns one item id list: a run of items, each beginning with a 16-bit size that counts the whole
 * item, closed by a size of zero. Each change builds a new block, copies into it and only then
 * frees the old one, so a failed allocation leaves the held list intact. An empty item still holds
 * a two-byte terminator, which lets the methods read m_pidl without a null test. The static
 * walkers accept null, but any other list must be terminated.
 */
#include "options/NameSpaceItem.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Copied with memcpy because an item of odd size puts the next one at an odd address.
uint16_t ItemBytes(const unsigned char* p)
{
    uint16_t cb = 0;
    std::memcpy(&cb, p, 2);
    return cb;
}

const unsigned char* Bytes(LPCITEMIDLIST list) { return reinterpret_cast<const unsigned char*>(list); }

} // namespace

// Assign frees the pointer it replaces, so m_pidl has to be null before a constructor body runs.
CNameSpaceItem::CNameSpaceItem() { Assign(nullptr); }

CNameSpaceItem::CNameSpaceItem(LPCITEMIDLIST list) { Assign(list); }

CNameSpaceItem::CNameSpaceItem(const CNameSpaceItem& other) { Assign(other.m_pidl); }

CNameSpaceItem& CNameSpaceItem::operator=(const CNameSpaceItem& other)
{
    if (this != &other)
        Assign(other.m_pidl);
    return *this;
}

CNameSpaceItem::~CNameSpaceItem() { FreeMemory(m_pidl); }

CNameSpaceItem CNameSpaceItem::FromNames(const std::vector<std::string>& names)
{
    LPITEMIDLIST list = sv::places::MakeItemIdList(names);
    CNameSpaceItem item(list);
    // The item holds its own copy by now.
    std::free(list);
    return item;
}

void CNameSpaceItem::Assign(LPCITEMIDLIST list)
{
    // Copy first: list may be the held one.
    const size_t size = GetSize(list);
    // For null the size is 2 and the zeroed block is already a complete empty list.
    auto* copy = static_cast<unsigned char*>(AllocZeroed(size));
    if (list)
        std::memcpy(copy, list, size);
    FreeMemory(m_pidl);
    m_pidl = reinterpret_cast<LPITEMIDLIST>(copy);
}

void CNameSpaceItem::Append(LPCITEMIDLIST list)
{
    // Drops the own terminator, as the appended list brings one. Lists of 12 and 8 bytes join to
    // 10 + 8 = 18. With null, the two zeroed bytes at the end close the list again.
    const size_t own = GetSize(m_pidl) - 2;
    const size_t more = GetSize(list);
    auto* joined = static_cast<unsigned char*>(AllocZeroed(own + more));
    std::memcpy(joined, m_pidl, own);
    if (list)
        std::memcpy(joined + own, list, more);
    FreeMemory(m_pidl);
    m_pidl = reinterpret_cast<LPITEMIDLIST>(joined);
}

void CNameSpaceItem::RemoveLast()
{
    if (IsEmpty())
        return;
    const unsigned char* p = Bytes(m_pidl);
    const unsigned char* last = p;
    // Here last trails p by one item. With items of 6 and 8 bytes p stops at 14 and last at 6, so
    // 6 bytes are kept and the two zeroed bytes after them become the terminator.
    while (ItemBytes(p) != 0) {
        last = p;
        p += ItemBytes(p);
    }
    const size_t keep = size_t(last - Bytes(m_pidl));
    auto* shorter = static_cast<unsigned char*>(AllocZeroed(keep + 2));
    std::memcpy(shorter, m_pidl, keep);
    FreeMemory(m_pidl);
    m_pidl = reinterpret_cast<LPITEMIDLIST>(shorter);
}

bool CNameSpaceItem::IsEmpty() const { return ItemBytes(Bytes(m_pidl)) == 0; }

// Counts the terminator too, so null and an empty list both give 2.
size_t CNameSpaceItem::GetSize(LPCITEMIDLIST list)
{
    size_t size = 0;
    if (const unsigned char* p = Bytes(list))
        while (uint16_t cb = ItemBytes(p)) {
            size += cb;
            p += cb;
        }
    return size + 2;
}

// Gives null after the last item, not a pointer to the terminator, so a loop can simply run until
// null.
LPCITEMIDLIST CNameSpaceItem::GetNext(LPCITEMIDLIST list)
{
    const unsigned char* p = Bytes(list);
    if (!p || ItemBytes(p) == 0)
        return nullptr;
    p += ItemBytes(p);
    return ItemBytes(p) == 0 ? nullptr : reinterpret_cast<LPCITEMIDLIST>(p);
}

// Null equals only null, not an empty list. Sizes are compared before contents, so when one list
// ends first the walk stops without reading past it.
bool CNameSpaceItem::IsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    if (!a || !b)
        return !a && !b;
    const unsigned char* p = Bytes(a);
    const unsigned char* q = Bytes(b);
    for (;;) {
        const uint16_t cp = ItemBytes(p), cq = ItemBytes(q);
        if (cp != cq)
            return false;
        if (cp == 0)
            return true;
        if (std::memcmp(p, q, cp) != 0)
            return false;
        p += cp;
        q += cq;
    }
}

int CNameSpaceItem::GetDepth(LPCITEMIDLIST list)
{
    int depth = 0;
    if (const unsigned char* p = Bytes(list))
        while (uint16_t cb = ItemBytes(p)) {
            ++depth;
            p += cb;
        }
    return depth;
}

// Throws instead of returning null, so callers use the block without a test.
void* CNameSpaceItem::AllocZeroed(size_t size)
{
    void* p = std::calloc(size, 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void CNameSpaceItem::FreeMemory(void* p) { std::free(p); }
