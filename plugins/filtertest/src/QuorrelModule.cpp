/*
 * Turns the command line into one action, registers or unregisters the server, and folds an
 * HRESULT into an exit status. The program's main parses first, calls the matching module method
 * and passes its result to QuorrelExitCode. Both registration methods describe the server through
 * Server(), so they agree on its ids and classes.
 */
#include "filtertest/QuorrelModule.h"

#include <cctype>
#include <string_view>

#include "filtertest/DXFilterTest.h"

namespace {

constexpr const char* kProjectName = "Quorrel"; // the module's project name
constexpr const char* kAppIdModuleName = "Quorrel.EXE";

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsSwitchStart(char c)
{
    return c == '-' || c == '/';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

QuorrelAction ParseQuorrelCommandLine(int argc, const char* const* argv)
{
    static constexpr struct {
        const char* word;
        QuorrelAction action;
    } kSwitches[] = {{"RegServer", QuorrelAction::RegServer},
                     {"UnregServer", QuorrelAction::UnregServer},
                     {"RegServerPerUser", QuorrelAction::RegServerPerUser},
                     {"UnregServerPerUser", QuorrelAction::UnregServerPerUser}};
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        line += ' ';
        line += argv[i];
    }
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (!IsSwitchStart(line[at]))
            continue;
        std::size_t end = at + 1;
        while (end < line.size() && !IsSpace(line[end]) && !IsSwitchStart(line[end]))
            ++end;
        const std::string_view token(line.data() + at + 1, end - at - 1);
        // Whole words are compared, so RegServerPerUser is not taken for RegServer; the first
        // known switch wins.
        for (const auto& s : kSwitches)
            if (EqualsNoCase(token, s.word))
                return s.action;
        // The loop's ++at then lands on end, which may itself start a switch: "-x/RegServer" still
        // yields RegServer.
        at = end - 1;
    }
    return QuorrelAction::RunServer;
}

int QuorrelExitCode(HRESULT hr)
{
    // 0x80070005 gives 5; 0x80040200 has a zero low byte, so it gives 1 rather than look like
    // success.
    const int low = static_cast<int>(static_cast<std::uint32_t>(hr) & 0xFFu);
    if (FAILED(hr) && low == 0)
        return 1;
    return low;
}

ComServerInfo CQuorrelModule::Server()
{
    return {.project = kProjectName, .appIdModuleName = kAppIdModuleName, .appId = APPID_Quorrel,
            .typeLib = LIBID_Quorrel, .classes = {{CLSID_DXFilterTest, "CDXFilterTest"}}, .localServer = true};
}

HRESULT CQuorrelModule::RegisterServer(ComRegScope scope)
{
    // Only an absolute path is accepted; otherwise nothing is registered.
    if (m_exePath.empty() || m_exePath.front() != '/')
        return E_UNEXPECTED;
    return ComRegisterServer(Server(), m_exePath, scope);
}

HRESULT CQuorrelModule::UnregisterServer(ComRegScope scope)
{
    return ComUnregisterServer(Server(), m_exePath, scope);
}
