#pragma once
// The CD project file (".cdp"): UTF-8 XML written with TinyXML's standard
// printer (declaration, one element per line, four blanks per level):
//
//   <cdproject>
//       <cdtext .../>                          the disc's CD-Text
//       <tracklist>
//           <track>
//               <cdtext .../>
//               <indexlist><index position="n"/>...</indexlist>   (when any)
//               <source filepath="..." length="n" pauselength="n"/>
//           </track> ...
//       </tracklist>
//   </cdproject>
//
// Audio held in memory is never stored; a track's "source" names its file.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cdproject/CDTrack.h"

struct CCDProjectContents {
    CCDTextInfo cdText;
    std::vector<CCDTrack> tracks;
};

// The file text of a project.
std::string BuildCDProjectXml(const CCDTextInfo& disc, const std::vector<CCDTrack>& tracks);

// Reads file text. False when it is not well-formed XML or has no
// "cdproject" root; `contents` is then unchanged. Inside the root, missing
// elements and attributes read as empty or 0; every element after the first
// "track" of the track list is a track whatever its name. Numbers are read
// like C's atoi, negative ones as 0 and ones beyond 32 bits as the largest
// 32-bit value. Index positions that are not ascending or lie past the
// track's length are dropped, and at most 98 are kept. The disc's CD-Text
// starts from `contents.cdText` (a missing element keeps it).
bool ReadCDProjectXml(const char* data, std::size_t size, CCDProjectContents& contents);

// The largest project file read: 99 tracks with their indexes, paths and
// CD-Text fit many times over.
inline constexpr std::size_t kMaxCDProjectFileBytes = 16u << 20;

// Reads a whole file (regular files of at most kMaxCDProjectFileBytes,
// opened without blocking). False with `error` set when it cannot be read.
bool ReadWholeTextFile(const std::string& path, std::string& text, std::string& error);

// Writes `text` to a new file beside `path` and renames it over `path`
// only when complete: a failure leaves the old file as it was, removes the
// partial one and sets `error`. A replaced file keeps its permissions and a
// symbolic link at `path` is saved through (see SaveFileReplacing); a new
// file gets 0666 less the umask.
bool ReplaceFileContents(const std::string& path, const std::string& text, std::string& error);

// The rename ReplaceFileContents uses (::rename by default), replaceable
// so tests can make it fail. Answers the previous one; empty restores the
// default.
using FileRenamer = std::function<int(const char* from, const char* to)>;
FileRenamer SetFileRenamer(FileRenamer renamer);
