#pragma once
// The medium in the Image Recorder, scripted by the text file
// "Image Recorder.medium" in the image folder. Its first word is the kind
// ("none": no disc, "cdr": a write-once disc, "cdrw": a rewritable disc);
// further words set "capacity=<sectors>", "failwrite=<sectors>" (a write
// fails once that many sectors were committed) and "refuse-erase". Without
// the file the recorder holds a rewritable disc of 80 minutes.
//
// The disc counts as written while "Image Recorder.cue" exists: a written
// disc has no free blocks, and erasing it removes the image.
#include <cstdint>
#include <string>

namespace sv::cd {

struct ImageRecorderMedium {
    enum class Kind { None, CDR, CDRW };
    Kind kind = Kind::CDRW;
    std::uint32_t capacitySectors = 360000; // 80 minutes
    // 0: writes never fail.
    std::uint32_t failAfterSectors = 0;
    bool refuseErase = false;
};

// Reads the folder's medium file (the default medium without one).
ImageRecorderMedium ReadImageRecorderMedium(const std::string& folder);
// Writes the folder's medium file; false when it cannot be written.
bool WriteImageRecorderMedium(const std::string& folder, const ImageRecorderMedium& medium);
// The recorder's image files in a folder.
std::string ImageRecorderCuePath(const std::string& folder);
std::string ImageRecorderBinPath(const std::string& folder);

} // namespace sv::cd
