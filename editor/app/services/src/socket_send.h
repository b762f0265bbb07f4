#pragma once
// Sending over the editor's local sockets (single instance, audio hand-over).
#include <cstddef>

// Sends all of len bytes, retrying short sends and interruptions; a peer
// that has gone answers false (no SIGPIPE).
bool SendAll(int fd, const void* data, std::size_t len);
