#pragma once
// Markers of a document: labels (a position), regions (a range) and sampler
// loops (a range with a loop count), and the ordered collection holding them.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

// Place of a marker in a collection. 0 ends a walk. A place stays valid
// while its marker is in the collection; once the marker is removed (or the
// collection emptied) the place is stale for good: calls with it answer
// E_INVALIDARG, never touch freed memory, and no later marker reuses it.
using ANCHORPOS = LONGLONG;

// Every marker. Positions and lengths are 64-bit frames.
struct IBaseAnchor : IUnknown {
    static constexpr IID iid = IID_IBaseAnchor;
    // CLSID_LabelAnchor, CLSID_RegionAnchor or CLSID_LoopAnchor.
    virtual HRESULT GetTypeId(CLSID* type) = 0;
    virtual HRESULT GetPosition(LONGLONG* frame) = 0;
    virtual HRESULT SetPosition(LONGLONG frame) = 0;
    // A copy for the caller (SysFreeString).
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT SetName(BSTR name) = 0;
    // A new marker of the same kind with equal fields, in no collection.
    virtual HRESULT Clone(IBaseAnchor** copy) = 0;
};

struct ILabelAnchor : IBaseAnchor {
    static constexpr IID iid = IID_ILabelAnchor;
    using Bases = std::tuple<IBaseAnchor>;
};

struct IRegionAnchor : IBaseAnchor {
    static constexpr IID iid = IID_IRegionAnchor;
    using Bases = std::tuple<IBaseAnchor>;
    virtual HRESULT GetLength(LONGLONG* frames) = 0;
    // Negative lengths answer E_INVALIDARG.
    virtual HRESULT SetLength(LONGLONG frames) = 0;
};

// A sampler loop is a region that also answers IRegionAnchor.
struct ILoopAnchor : IRegionAnchor {
    static constexpr IID iid = IID_ILoopAnchor;
    using Bases = std::tuple<IRegionAnchor, IBaseAnchor>;
    // 0 means an endless loop (sustained until the key is released).
    virtual HRESULT GetLoopCount(LONG* count) = 0;
    virtual HRESULT SetLoopCount(LONG count) = 0;
    // How the loop plays, numbered as sampler chunks number it: 0 forward
    // (the default), 1 forward and backward in turn, 2 backward. Other
    // values answer E_INVALIDARG.
    virtual HRESULT GetLoopType(LONG* type) = 0;
    virtual HRESULT SetLoopType(LONG type) = 0;
};

// The markers of one document, ordered by position (markers at the same
// position keep the order they were added in). The collection holds the
// marker objects themselves: a marker taken with GetAt and changed with
// SetName changes in the collection. Callers that move a marker already in
// a collection take it out and add it again to keep the order.
struct IAnchorCollection : IUnknown {
    static constexpr IID iid = IID_IAnchorCollection;
    // Place of the first marker, 0 when empty.
    virtual HRESULT GetHeadPosition(ANCHORPOS* position) = 0;
    // The marker at a place (a new reference).
    virtual HRESULT GetAt(ANCHORPOS position, IBaseAnchor** anchor) = 0;
    // Advances *position to the next marker's place, 0 after the last.
    virtual HRESULT GetNext(ANCHORPOS* position) = 0;
    // Adds the marker itself (one reference held); flags must be 0.
    // E_INVALIDARG for a marker already in this collection.
    virtual HRESULT Add(IBaseAnchor* anchor, LONG flags) = 0;
    virtual HRESULT RemoveAt(ANCHORPOS position) = 0;
    virtual HRESULT RemoveAll() = 0;
    // Markers of one kind (CLSID_LabelAnchor, ...); GUID_NULL counts all.
    virtual HRESULT GetCount(REFCLSID type, LONG* count) = 0;
};
