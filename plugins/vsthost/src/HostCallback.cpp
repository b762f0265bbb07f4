#include "HostCallback.h"

#include <mutex>
#include <unordered_map>

#include "vsthost/VSTTransform.h"

namespace {

std::mutex& OwnersLock()
{
    static std::mutex lock;
    return lock;
}
std::unordered_map<const vst2::EffectRecord*, CVSTTransform*>& Owners()
{
    static std::unordered_map<const vst2::EffectRecord*, CVSTTransform*> owners;
    return owners;
}
thread_local CVSTTransform* t_loading = nullptr;

} // namespace

std::intptr_t VSTHostCallback(vst2::EffectRecord* effect, std::int32_t opcode, std::int32_t index,
                              std::intptr_t value, void* ptr, float)
{
    // The lock is held while the owner answers, so the owner cannot go away
    // under a call from another thread; answering never calls a plug-in.
    std::lock_guard guard(OwnersLock());
    CVSTTransform* owner = nullptr;
    if (effect) {
        const auto found = Owners().find(effect);
        if (found != Owners().end()) owner = found->second;
    }
    if (!owner) owner = t_loading;
    if (owner) return owner->AnswerHost(opcode, index, value, ptr);
    // A plug-in nobody owns (it kept its host pointer after being closed)
    // gets only the answers that need no transform.
    return opcode == vst2::hostop::Version ? 2400 : 0;
}

void AddHostOwner(const vst2::EffectRecord* effect, CVSTTransform* owner)
{
    std::lock_guard guard(OwnersLock());
    Owners()[effect] = owner;
}

void RemoveHostOwner(const vst2::EffectRecord* effect)
{
    std::lock_guard guard(OwnersLock());
    Owners().erase(effect);
}

CLoadingScope::CLoadingScope(CVSTTransform* loading) : m_previous(t_loading)
{
    t_loading = loading;
}

CLoadingScope::~CLoadingScope()
{
    t_loading = m_previous;
}
