#pragma once
// The pipe a track's sectors go through to the drive's writing thread, which
// reads its other end. The caller's writes never block without a way out:
// the write end does not block, and while the pipe is full the writer waits
// in steps and asks after each step that brought no room whether the reader
// has stopped for good (a failed burn), then gives up.
//
// The read end stays open for as long as the writer writes (the burn's
// source owns it until the disc is freed), so a reader that stops shows as
// a pipe that stays full, not as a broken pipe.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace sv::cd {

// Makes a pipe: fds[0] the read end, fds[1] the write end, which does not
// block; both close on exec. False (errno set) when none could be made.
bool OpenTrackPipe(int fds[2]);

enum class TrackPipeWrite {
    Done,          // every byte went into the pipe
    ReaderStopped, // the pipe stayed full and readerStopped() answered true
    Failed,        // the write failed otherwise (errno set)
};

// Writes `bytes` bytes of data to the write end fd of a track pipe. While
// the pipe is full it waits up to stepMs (> 0) at a time for room; after a
// step without room it calls readerStopped() and returns ReaderStopped when
// that answers true. The bytes written before a failure stay in the pipe.
TrackPipeWrite WriteTrackPipe(int fd, const std::uint8_t* data, std::size_t bytes, int stepMs,
                              const std::function<bool()>& readerStopped);

} // namespace sv::cd
