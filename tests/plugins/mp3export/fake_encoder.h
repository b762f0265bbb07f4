#pragma once
// Access to the stand-in encoder libraries the tests bind.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_lame_control.h"

inline std::string FakeLamePath(const std::string& variant)
{
    return std::string(SV_FAKE_LAME_DIR) + "/libfake_lame_" + variant + ".so";
}

// The control functions of the complete stand-in. Loading the same path as
// the filter gives the same library instance, so both see the same records.
class FakeLame {
public:
    FakeLame() : m_handle(::dlopen(FakeLamePath("full").c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) return;
        reset = Lookup<PFN_FakeLameReset>("FakeLameReset");
        failAt = Lookup<PFN_FakeLameFailAt>("FakeLameFailAt");
        lastConfig = Lookup<PFN_FakeLameLastConfig>("FakeLameLastConfig");
        chunkCount = Lookup<PFN_FakeLameChunkCount>("FakeLameChunkCount");
        chunkSamples = Lookup<PFN_FakeLameChunkSamples>("FakeLameChunkSamples");
        closeCount = Lookup<PFN_FakeLameCounter>("FakeLameCloseCount");
        vbrCount = Lookup<PFN_FakeLameCounter>("FakeLameVbrCount");
        reset();
    }
    ~FakeLame()
    {
        if (m_handle) ::dlclose(m_handle);
    }
    FakeLame(const FakeLame&) = delete;
    FakeLame& operator=(const FakeLame&) = delete;

    // False when the library did not open, since the constructor then returns with the pointers
    // still null.
    bool Loaded() const { return m_handle && reset && lastConfig && chunkCount; }

    // Reads four bytes at a byte offset, at most 327 in the 331-byte record. The memcpy is needed
    // because such an offset may not be aligned for an int32.
    std::int32_t ConfigField(std::size_t offset) const
    {
        std::int32_t value = 0;
        std::memcpy(&value, lastConfig() + offset, sizeof value);
        return value;
    }

    PFN_FakeLameReset reset = nullptr;
    PFN_FakeLameFailAt failAt = nullptr;
    PFN_FakeLameLastConfig lastConfig = nullptr;
    PFN_FakeLameChunkCount chunkCount = nullptr;
    PFN_FakeLameChunkSamples chunkSamples = nullptr;
    PFN_FakeLameCounter closeCount = nullptr;
    PFN_FakeLameCounter vbrCount = nullptr;

private:
    template <class Fn>
    Fn Lookup(const char* name)
    {
        return reinterpret_cast<Fn>(::dlsym(m_handle, name));
    }
    void* m_handle;
};
