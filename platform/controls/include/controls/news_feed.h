#pragma once
// The news panel: items of an RSS 2.0 feed, read in the background.
//
// Load(url) starts reading (http or https only; 10 s time-out, 1 MiB at
// most). When the feed has been read, each <channel> becomes a channel and
// event 2 (channel count, VT_I2) is raised on the user-interface thread, with
// 0 when the address is refused or the feed cannot be read or parsed.
// Clicking an item raises event 1 with its link (VT_BSTR), its kind (VT_BSTR:
// the item's <category>, e.g. "Update") and its build (VT_I4, from a
// <build> element, 0 without one), and the SHA-256 of what the link offers
// (VT_BSTR: a <sha256> element of 64 hex digits, empty without a valid one).
// Items whose build is not above the
// minimum build are left out when their kind is "Update".
#include "com/unknown.h"
#include "controls/control_ids.h"
#include "win32/bstr.h"
#include "win32/types.h"

struct INewsFeedCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{9FA2BC29-26A7-47CE-A9DF-EBD714079ED2}");
    virtual HRESULT Load(BSTR url) = 0;
    virtual HRESULT GetChannelCount(LONG* count) = 0;
    // A copy for the caller; E_INVALIDARG outside 0 .. count - 1.
    virtual HRESULT GetChannelName(LONG index, BSTR* name) = 0;
    virtual HRESULT GetCurrentChannel(LONG* index) = 0;
    virtual HRESULT SetCurrentChannel(LONG index) = 0;
    virtual HRESULT SetMinimumBuild(LONG build) = 0;

    // Items of the current channel that are shown.
    virtual HRESULT GetItemCount(LONG* count) = 0;
    // Raises event 1 for item index as a click does.
    virtual HRESULT ClickItem(LONG index) = 0;

protected:
    ~INewsFeedCtrl() = default;
};
