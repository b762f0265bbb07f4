#include "mp3export/LameLibrary.h"

#include <dlfcn.h>

#include "win32/paths.h"

namespace {

template <class Fn>
Fn Lookup(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(handle, name));
}

} // namespace

CLameLibrary::CLameLibrary(const std::string& path)
{
    if (path.empty() || path.front() != '/') return;
    // The encoder keeps per-thread state (thread_local) that threads of ours
    // may still hold when the filter lets the library go: it stays loaded
    // for the life of the process, so no thread is left with storage of an
    // unloaded module.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return;

    EntryPoints e;
    e.initStream = Lookup<PFN_beInitStream>(handle, kLameEncEntryInitStream);
    e.encodeChunk = Lookup<PFN_beEncodeChunk>(handle, kLameEncEntryEncodeChunk);
    e.deinitStream = Lookup<PFN_beDeinitStream>(handle, kLameEncEntryDeinitStream);
    e.closeStream = Lookup<PFN_beCloseStream>(handle, kLameEncEntryCloseStream);
    e.version = Lookup<PFN_beVersion>(handle, kLameEncEntryVersion);
    e.writeVbrHeader = Lookup<PFN_beWriteVBRHeader>(handle, kLameEncEntryWriteVBRHeader);
    e.writeInfoTag = Lookup<PFN_beWriteInfoTag>(handle, kLameEncEntryWriteInfoTag);

    const bool complete = e.initStream && e.encodeChunk && e.deinitStream && e.closeStream && e.version &&
                          e.writeVbrHeader;
    if (!complete) {
        ::dlclose(handle);
        return;
    }
    m_handle = handle;
    m_entries = e;
}

CLameLibrary::~CLameLibrary()
{
    if (m_handle) ::dlclose(m_handle);
}

std::string CLameLibrary::DefaultPath()
{
    static const int anchor = 0;
    const std::string folder = GetModuleFolder(&anchor);
    if (folder.empty()) return {};
    return folder + "/" + kLameEncLibraryName;
}
