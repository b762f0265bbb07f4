#pragma once
// Holder of one float sample block (a one-dimensional SAFEARRAY).
//
// A holder either owns its array, and destroys it when it is itself
// destroyed, or only refers to an array that belongs to someone else (a
// block passed in by a caller), which it never destroys. It also remembers
// whether it has locked the array's data so that the lock is released
// exactly once. A holder belongs to one thread at a time.
#include "win32/safearray.h"
#include "win32/types.h"
#include "win32/vartype.h"

class CSafeArrayBuffer {
public:
    // Holds nothing.
    CSafeArrayBuffer() = default;
    // Refers to `array` without owning it; the caller keeps it alive for as
    // long as this holder uses it.
    explicit CSafeArrayBuffer(SAFEARRAY* array) : m_pArray(array) {}
    CSafeArrayBuffer(const CSafeArrayBuffer&) = delete;
    CSafeArrayBuffer& operator=(const CSafeArrayBuffer&) = delete;
    // Releases this holder's data lock, then destroys the array if owned.
    ~CSafeArrayBuffer();

    // Element type of the held array; VT_EMPTY when none is held.
    VARTYPE GetVarType() const;
    bool IsNull() const { return m_pArray == nullptr; }
    bool IsOwned() const { return m_bOwned; }
    SAFEARRAY* GetArray() const { return m_pArray; }

    // Locks the data on the first call and returns the element pointer; later
    // calls return the same pointer. Null when nothing is held or the lock
    // failed. The pointer stays valid until UnaccessData.
    void* AccessData();
    // Releases this holder's lock, if it holds one.
    void UnaccessData();

    // Elements of dimension 1 (upper bound - lower bound + 1); 0 when none.
    ULONG GetCount() const;

    // Gives the array to the caller, who then owns it; this holder's lock is
    // released first and the holder is left empty.
    SAFEARRAY* Detach();

    // Takes ownership of `array`. False, with nothing changed, unless it has
    // exactly one dimension. The previously held array is let go: destroyed
    // when it was owned, otherwise only forgotten.
    bool Attach(SAFEARRAY* array);

    // Creates an owned array of `count` elements of `vt`, lower bound 0,
    // data zero. False when an array is already held or creation failed.
    bool Create(VARTYPE vt, ULONG count);

    // Lets go of the held array: destroyed when owned, otherwise forgotten.
    void Destroy();

    // Makes the held array `count` elements long. When it already is, the
    // array and its contents stay. Otherwise a new owned array of the same
    // element type replaces it (contents not kept) and the old one is let go
    // as by Destroy. False, with the old array intact and still held, when
    // nothing is held or the new array cannot be created.
    bool Resize(ULONG count);

private:
    bool m_bOwned = false;
    bool m_bAccessed = false;
    void* m_pData = nullptr;
    SAFEARRAY* m_pArray = nullptr;
};
