// svregsvr: registers or unregisters an in-process server in the settings
// store, as an installer would.
//
//   svregsvr [-u] path/to/server.so
//
// Loads the library and calls its DllRegisterServer (or, with -u,
// DllUnregisterServer). Exit code 0 when the call answers S_OK, 1 when it
// fails or the library cannot be used, 2 on a usage error.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "com/server.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: svregsvr [-u] <server.so>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    const char* target = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0)
            unregister = true;
        else if (!target)
            target = argv[i];
        else
            return Usage();
    }
    if (!target)
        return Usage();

    // An absolute path: the library registers the path it was loaded from,
    // and a bare name must not be searched for along the library path.
    char resolved[PATH_MAX];
    if (!::realpath(target, resolved)) {
        std::fprintf(stderr, "svregsvr: %s: %s\n", target, std::strerror(errno));
        return 1;
    }
    // Never unmapped: the server's process-wide objects stay reachable until
    // the exit, instead of looking leaked to the leak checker.
    void* module = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        std::fprintf(stderr, "svregsvr: cannot load %s: %s\n", resolved, ::dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(module, entry));
    if (!call) {
        std::fprintf(stderr, "svregsvr: %s does not export %s\n", resolved, entry);
        ::dlclose(module);
        return 1;
    }
    HRESULT hr = call();
    ::dlclose(module);
    if (hr != S_OK) {
        std::fprintf(stderr, "svregsvr: %s of %s failed with 0x%08X\n", entry, resolved,
                     static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
