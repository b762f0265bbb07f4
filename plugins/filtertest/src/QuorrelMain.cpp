// quorrel: the filter test server program. With a registration switch it
// registers or unregisters itself and ends; the exit status carries the
// HRESULT (see QuorrelExitCode).
#include <cstdio>

#include "com/server.h"
#include "filtertest/QuorrelModule.h"
#include "win32/registry.h"

int main(int argc, char** argv)
{
    const QuorrelAction action = ParseQuorrelCommandLine(argc, argv);
    CQuorrelModule module(ComThisModulePath());
    HRESULT hr = S_OK;
    switch (action) {
    case QuorrelAction::RegServer: hr = module.RegisterServer(ComRegScope::Machine); break;
    case QuorrelAction::UnregServer: hr = module.UnregisterServer(ComRegScope::Machine); break;
    case QuorrelAction::RegServerPerUser: hr = module.RegisterServer(ComRegScope::User); break;
    case QuorrelAction::UnregServerPerUser: hr = module.UnregisterServer(ComRegScope::User); break;
    case QuorrelAction::RunServer: hr = module.RunServer(); break;
    }
    if (FAILED(hr))
        std::fprintf(stderr, "quorrel: failed with 0x%08X\n", static_cast<unsigned>(hr));
    // The settings store is written out and closed: no journal is left.
    RegFlushAndCloseStore();
    return QuorrelExitCode(hr);
}
