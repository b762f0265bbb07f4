#pragma once
// CNameSpaceItem: owns one item id list of the places namespace
// (win32/places.h), absolute from the desktop unless its user says
// otherwise. The empty list (two zero bytes) is the desktop. Lists are
// allocated with AllocZeroed and freed with FreeMemory (the C allocator);
// every operation leaves the item holding a valid list.
#include <string>
#include <vector>

#include "win32/places.h"

class CNameSpaceItem {
public:
    CNameSpaceItem();
    explicit CNameSpaceItem(LPCITEMIDLIST list);
    CNameSpaceItem(const CNameSpaceItem& other);
    CNameSpaceItem& operator=(const CNameSpaceItem& other);
    ~CNameSpaceItem();

    // Replaces the held list by a copy of list (null: the empty list).
    void Assign(LPCITEMIDLIST list);
    // Appends the items of list (null or empty: nothing).
    void Append(LPCITEMIDLIST list);
    // Drops the last item (the parent folder); the empty list stays empty.
    void RemoveLast();
    bool IsEmpty() const;

    LPCITEMIDLIST Get() const { return m_pidl; }
    operator LPCITEMIDLIST() const { return m_pidl; }

    // The names of the held list and its file-system path (empty for
    // virtual places).
    std::vector<std::string> GetNames() const { return sv::places::ItemIdListNames(m_pidl); }
    std::string GetPath() const { return sv::places::PlacePath(GetNames()); }
    // A new item for names.
    static CNameSpaceItem FromNames(const std::vector<std::string>& names);

    // Bytes of a list including its terminator (2 for null).
    static size_t GetSize(LPCITEMIDLIST list);
    // The item after the first one of list; null after the last.
    static LPCITEMIDLIST GetNext(LPCITEMIDLIST list);
    // Both null, or the same items in the same order.
    static bool IsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b);
    // Number of items (desktop 0).
    static int GetDepth(LPCITEMIDLIST list);
    static void* AllocZeroed(size_t size);
    static void FreeMemory(void* p);

private:
    LPITEMIDLIST m_pidl = nullptr;
};
