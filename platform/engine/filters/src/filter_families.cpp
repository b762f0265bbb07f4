/*
 * Holds the registration data of the import families and sorts libsndfile format codes into
 * families and resolutions. InfoOf and AllFamilies read one constant table. FamilyMatches and
 * BitsOfFormat split a code with the library's masks, the container in the upper bits and the
 * sample encoding in the lower, so a file's name plays no part in their answers.
 */
#include "filter_families.h"

#include <sndfile.h>

#include "enginefilters/engine_filters.h"

namespace sv::filters {

namespace {

// Lossless families are preferred over the compressed ones when a file
// could be taken by both (an MP3 stream inside a WAVE file is still a WAVE file).
const FamilyInfo kFamilies[] = {
    {FilterFamily::Wav, &CLSID_WavImportFilter, "Wave", "Wave Audio Files (*.wav;*.wave)|*.wav;*.wave|",
     "*.wav;*.wave", 100, false},
    {FilterFamily::Aiff, &CLSID_AiffImportFilter, "AIFF", "AIFF Audio Files (*.aif;*.aiff;*.aifc)|*.aif;*.aiff;*.aifc|",
     "*.aif;*.aiff;*.aifc", 100, false},
    {FilterFamily::Flac, &CLSID_FlacImportFilter, "FLAC", "FLAC Audio Files (*.flac)|*.flac|", "*.flac", 100, false},
    {FilterFamily::Vorbis, &CLSID_VorbisImportFilter, "Ogg Vorbis", "Ogg Vorbis Audio Files (*.ogg;*.oga)|*.ogg;*.oga|",
     "*.ogg;*.oga", 90, true},
    {FilterFamily::Opus, &CLSID_OpusImportFilter, "Opus", "Opus Audio Files (*.opus)|*.opus|", "*.opus", 90, true},
    {FilterFamily::Mp3, &CLSID_Mp3ImportFilter, "MP3", "MPEG Layer 3 Audio Files (*.mp3)|*.mp3|", "*.mp3", 80, true},
    // The other containers the decoding library reads, long recordings
    // (Wave64, CAF) among them; the families above come first.
    {FilterFamily::Other, &CLSID_OtherImportFilter, "Other",
     "Other Audio Files (*.w64;*.caf;*.au;*.snd;*.paf;*.iff;*.svx;*.sf;*.voc;*.nist;*.sph;*.mat;*.pvf;*.xi;"
     "*.htk;*.sds;*.avr;*.wve;*.mpc)|"
     "*.w64;*.caf;*.au;*.snd;*.paf;*.iff;*.svx;*.sf;*.voc;*.nist;*.sph;*.mat;*.pvf;*.xi;*.htk;*.sds;*.avr;"
     "*.wve;*.mpc|",
     "*.w64;*.caf;*.au;*.snd;*.paf;*.iff;*.svx;*.sf;*.voc;*.nist;*.sph;*.mat;*.pvf;*.xi;*.htk;*.sds;*.avr;"
     "*.wve;*.mpc",
     70, false},
};

} // namespace

// The enum value is the index, so kFamilies must keep the order of FilterFamily, from Wav at 0 to
// Other at 6. A family added to one needs the same place in the other.
const FamilyInfo& InfoOf(FilterFamily family) { return kFamilies[static_cast<int>(family)]; }

const FamilyInfo* AllFamilies(std::size_t* count)
{
    *count = std::size(kFamilies);
    return kFamilies;
}

bool FamilyMatches(FilterFamily family, int formatCode)
{
    // SF_FORMAT_WAV | SF_FORMAT_PCM_16 is 0x010002, which splits into 0x010000 and 0x0002. The
    // byte-order bits lie outside both masks and do not disturb the comparisons.
    const int major = formatCode & SF_FORMAT_TYPEMASK;
    const int sub = formatCode & SF_FORMAT_SUBMASK;
    switch (family) {
    case FilterFamily::Wav: return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    case FilterFamily::Aiff: return major == SF_FORMAT_AIFF;
    case FilterFamily::Flac: return major == SF_FORMAT_FLAC;
    // Vorbis and Opus share the Ogg container, so the subtype has to tell them apart; Ogg with
    // another subtype matches neither.
    case FilterFamily::Vorbis: return major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS;
    case FilterFamily::Opus: return major == SF_FORMAT_OGG && sub == SF_FORMAT_OPUS;
    case FilterFamily::Mp3: return major == SF_FORMAT_MPEG;
    case FilterFamily::Other:
        // The containers are named one by one, so one that is not listed here is refused instead
        // of falling to this family.
        switch (major) {
        case SF_FORMAT_W64:
        case SF_FORMAT_CAF:
        case SF_FORMAT_AU:
        case SF_FORMAT_PAF:
        case SF_FORMAT_SVX:
        case SF_FORMAT_NIST:
        case SF_FORMAT_VOC:
        case SF_FORMAT_IRCAM:
        case SF_FORMAT_MAT4:
        case SF_FORMAT_MAT5:
        case SF_FORMAT_PVF:
        case SF_FORMAT_XI:
        case SF_FORMAT_HTK:
        case SF_FORMAT_SDS:
        case SF_FORMAT_AVR:
        case SF_FORMAT_SD2:
        case SF_FORMAT_WVE:
        case SF_FORMAT_MPC2K: return true;
        default: return false;
        }
    }
    // Reached only for a value outside the enum, since each case above returns.
    return false;
}

SHORT BitsOfFormat(int formatCode)
{
    switch (formatCode & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return 32;
    // 16-bit PCM lands here, as do the Vorbis, Opus and MPEG subtypes, which have no sample width
    // of their own.
    default: return 16;
    }
}

} // namespace sv::filters
