#include "vsthost/PlugInLibrary.h"

#include <dlfcn.h>

CPlugInLibrary::CPlugInLibrary(const std::string& path)
{
    // A name without a folder would be searched for on the library path;
    // only the file named is ever loaded.
    if (path.find('/') == std::string::npos) {
        m_error = "not an absolute or relative file path: " + path;
        return;
    }
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = why ? why : "cannot load " + path;
    }
}

CPlugInLibrary::~CPlugInLibrary()
{
    if (m_handle) ::dlclose(m_handle);
}

void* CPlugInLibrary::Find(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}
