#pragma once
// The disc-info hand-over file that the cover designer reads: the disc's
// title and performer and, per track, title, performer and play time.
//
//   <discinfo>
//       <field name="disctitle">...</field>     (when the title is not empty)
//       <field name="discartist">...</field>    (when the performer is not empty)
//       <tracklist>
//           <track><title/><artist/><playtime>3m 05s:030</playtime></track> ...
//       </tracklist>
//   </discinfo>
#include <string>
#include <vector>

#include "cdproject/CDTrack.h"

// The play time text of a length in samples at 44,100 Hz (pause not
// counted): whole minutes, then seconds and milliseconds, "3m 05s:030".
std::string FormatPlayTime(std::int64_t samples);

// The file text for a disc record and its tracks.
std::string BuildDiscInfoXml(const CCDTextInfo& disc, const std::vector<CCDTrack>& tracks);

// Writes the file completely beside `path` and renames it over it; false
// with `error` set (and any old file kept) when that fails.
bool WriteDiscInfoFile(const CCDTextInfo& disc, const std::vector<CCDTrack>& tracks, const std::string& path,
                       std::string& error);
