#pragma once
// Placing the finished Xing/Info frame over the first frame of an MP3 file.
#include <cstdint>
#include <span>

namespace lame_enc {

// Overwrites the first MPEG audio frame of the file at path (after an ID3v2
// tag when one leads the file) with frame. The file must exist and begin with
// a frame sync there; nothing is written otherwise. False on any failure.
bool WriteInfoFrame(const char* path, std::span<const std::uint8_t> frame);

} // namespace lame_enc
