#pragma once
// The socket both ends of a local server share: where it lives, who may
// speak on it, and how messages are framed.
//
// A message is a 4-byte little-endian length and that many bytes. A request
// starts with its operation; an answer with the HRESULT, then out values.
//   GetClassObject: clsid, iid          -> hr, object id
//   Call: id, iid, slot, arguments      -> hr, out values (on success)
//   QueryInterface: id, iid             -> hr
//   Release: id                         (no answer)
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/guid.h"
#include "win32/types.h"

namespace sv::com {

enum class WireOp : std::uint32_t { GetClassObject = 1, Call = 2, QueryInterface = 3, Release = 4 };

// Larger messages are refused as damaged.
inline constexpr std::uint32_t kMaxMessageBytes = 64u << 20;

// The socket path serving clsid for this user and settings store; empty
// when there is no private folder for it or the path would be too long.
std::string LocalServerSocketPath(REFCLSID clsid);

// The peer's process id when it runs as this user, else -1.
pid_t SameUserPeer(int fd);

// Appends body to out as one framed message; false (out unchanged) when it
// is larger than kMaxMessageBytes.
bool AppendFrame(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body);

enum class FrameState { Complete, Partial, Damaged };
// Looks at the `size` bytes received so far at `data`: Complete when they
// begin with a whole message (its body copied to body, `used` set to the
// frame's size), Partial when more bytes are needed, Damaged when the length
// is over the limit.
FrameState TakeFrame(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& body, std::size_t& used);

// Sends one message (blocking). False when the peer is gone.
bool SendMessage(int fd, const std::vector<std::uint8_t>& body);

enum class ReadResult { Ok, Closed, TimedOut, Damaged };
// Reads one message, waiting at most timeoutMs for it to complete (-1: no limit).
ReadResult ReadMessage(int fd, std::vector<std::uint8_t>& body, int timeoutMs);

// A class object this process registered for local-server use; a client
// in the server's own process takes it directly. REGDB_E_CLASSNOTREG when
// there is none.
HRESULT ThisProcessLocalClassObject(REFCLSID clsid, REFIID riid, void** ppv);

} // namespace sv::com
