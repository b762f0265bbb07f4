// svregfilters: writes (or with --unregister removes) the engine's filter
// lists in the settings store, as an installer does. Exit status 0 on success.
#include <cstdio>
#include <cstring>

#include "enginefilters/engine_filters.h"

int main(int argc, char** argv)
{
    bool unregister = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unregister") == 0) {
            unregister = true;
        } else {
            std::fprintf(stderr, "usage: %s [--unregister]\n", argv[0]);
            return 2;
        }
    }
    HRESULT hr = unregister ? UnregisterEngineFilters() : RegisterEngineFilters();
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: the filter lists could not be %s (0x%08X)\n", argv[0],
                     unregister ? "removed" : "written", static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
