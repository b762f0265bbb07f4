// Fuzz entry: what another process of the same user sends the running
// editor: the request line on the single-instance socket, and the command
// line it leaves in the settings for an "OPEN" request. A request is one of
// the known words or nothing; a split command line joins and splits back to
// the same arguments.
#include <cstdlib>
#include <string>
#include <vector>

#include "appservices/single_instance.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzRequestLine)(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string request = CSingleInstance::RequestOf(bytes);
    if (!request.empty() && request != CSingleInstance::kShow && request != CSingleInstance::kOpen &&
        request != CSingleInstance::kQuit && request != CSingleInstance::kHandover)
        std::abort();
    const std::vector<std::string> args = SplitCommandLine(bytes);
    if (SplitCommandLine(JoinCommandLine(args)) != args)
        std::abort();
    return 0;
}

SV_FUZZ_REPLAY_TEST(RequestLineFuzz, FuzzRequestLine, "tests/editor/app/services/corpus/request_line")
