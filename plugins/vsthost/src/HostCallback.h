#pragma once
// The one host callback every plug-in of the process is given, and the table
// that finds the transform owning the calling plug-in.
#include "vst2/effect.h"

class CVSTTransform;

std::intptr_t VSTHostCallback(vst2::EffectRecord* effect, std::int32_t opcode, std::int32_t index,
                              std::intptr_t value, void* ptr, float opt);

// Makes `owner` answer for `effect` from now on, until RemoveHostOwner.
void AddHostOwner(const vst2::EffectRecord* effect, CVSTTransform* owner);
void RemoveHostOwner(const vst2::EffectRecord* effect);

// While it lives, calls on this thread from a plug-in the table does not know
// yet (its entry point is running) are answered by `loading`.
class CLoadingScope {
public:
    explicit CLoadingScope(CVSTTransform* loading);
    ~CLoadingScope();
    CLoadingScope(const CLoadingScope&) = delete;
    CLoadingScope& operator=(const CLoadingScope&) = delete;

private:
    CVSTTransform* m_previous;
};
