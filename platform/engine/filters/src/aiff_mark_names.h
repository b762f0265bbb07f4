#pragma once
// Marker names of an AIFF file as other programs read them. A marker's name
// is a Pascal string: a count byte, the letters, and a pad byte when count
// and letters make an odd number of bytes; the count leaves the pad out.
// libsndfile writes the names of even length with the pad in the count
// ("Bridge" as 7, "Bridge\0"), which other readers take as a name ending
// in NUL. Our reader takes either (aiff_chunks.h).
namespace sv::filters {

// Corrects, in place, the counts of the "MARK" chunk of the AIFF/AIFC file
// open at fd (read and write) that take in their pad byte; the chunk keeps
// its size. True when the file is an AIFF file whose names are now right
// (or that has no markers); false when it cannot be read or written.
bool FixAiffMarkerNames(int fd);

} // namespace sv::filters
