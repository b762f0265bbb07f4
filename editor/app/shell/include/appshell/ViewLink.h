#pragma once
// Panes that follow the active editing view (the marker lists, the effect
// chain) implement this and are added to the application's list.
#include "framework/docview.h"

class CViewLink {
public:
    virtual ~CViewLink() = default;
    // The active editing view changed; null when there is none.
    virtual void OnActiveViewChanged(CView* pView) = 0;
    // The active view's document changed (frame update).
    virtual void OnViewUpdate(LPARAM lHint, CObject* pHint) = 0;
};
