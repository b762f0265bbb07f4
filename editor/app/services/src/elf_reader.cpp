// The ELF reading behind IsVSTPlugIn: enough of the format to find a defined
// dynamic symbol, through the section headers when the file has them and
// through the dynamic segment when they were stripped. Every read goes
// through one bounds-checked reader; every count is capped by the file.
#include <algorithm>
#include <cstring>

#include "appservices/vst_scan.h"

namespace {

constexpr std::uint16_t kEtDyn = 3;
#if defined(__x86_64__)
constexpr std::uint16_t kHostMachine = 62; // EM_X86_64
#elif defined(__aarch64__)
constexpr std::uint16_t kHostMachine = 183; // EM_AARCH64
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint16_t kHostMachine = 243; // EM_RISCV
#elif defined(__powerpc64__)
constexpr std::uint16_t kHostMachine = 21; // EM_PPC64
#else
#error "the host's ELF machine number is not known"
#endif
constexpr std::uint32_t kShtDynsym = 11;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kPtDynamic = 2;
constexpr std::int64_t kDtNull = 0, kDtHash = 4, kDtStrtab = 5, kDtSymtab = 6, kDtStrsz = 10, kDtSyment = 11;
constexpr std::int64_t kDtGnuHash = 0x6ffffef5;
constexpr std::size_t kSymSize = 24;
// Ceilings that no real plug-in reaches; beyond them the answer is no.
constexpr std::uint64_t kMaxHeaders = 4096;
// 4194304. Besides symbols it bounds the walks over dynamic entries, hash buckets and a hash
// chain, so made-up counts cannot keep the scan busy for long.
constexpr std::uint64_t kMaxSymbols = 4u << 20;
// Well above the 13 characters of the longest name looked for, so cutting a long name off here
// cannot make it match.
constexpr std::size_t kMaxName = 64;

// Holds only a reference to the reader, which must outlive the image.
class CImage {
public:
    CImage(const ElfByteReader& read, std::uint64_t size) : m_read(read), m_size(size) {}

    bool Read(std::uint64_t offset, void* buffer, std::size_t n) const
    {
        // Compares by subtraction because offset + n could wrap: an offset 8 below 2^64 with n =
        // 16 would come out as 8 and seem to lie inside the file.
        return offset <= m_size && n <= m_size - offset && m_read(offset, buffer, n);
    }
    template <class T>
    bool Get(std::uint64_t offset, T& value) const
    {
        // Goes through a byte buffer because a damaged file can place a field at any offset,
        // aligned or not. value is unchanged when the read fails.
        unsigned char bytes[sizeof(T)];
        if (!Read(offset, bytes, sizeof bytes))
            return false;
        std::memcpy(&value, bytes, sizeof(T)); // the image is little-endian, as the host checked
        return true;
    }
    std::uint64_t Size() const { return m_size; }

private:
    const ElfByteReader& m_read;
    std::uint64_t m_size;
};

// Where a symbol table and its names lie. Both are file offsets, so FromDynamic has to translate
// its addresses first.
struct Table {
    std::uint64_t symOffset = 0, symCount = 0, symEntSize = kSymSize;
    std::uint64_t strOffset = 0, strSize = 0;
};

bool IsEntryName(const CImage& img, const Table& t, std::uint32_t nameOffset)
{
    if (nameOffset >= t.strSize)
        return false;
    char name[kMaxName + 1] = {};
    // Clipped to the string table, so a last name without a terminator ends with the table instead
    // of running into what follows.
    const std::uint64_t n = std::min<std::uint64_t>(kMaxName, t.strSize - nameOffset);
    if (!img.Read(t.strOffset + nameOffset, name, std::size_t(n)))
        return false;
    name[n] = '\0';
    return std::strcmp(name, "VSTPluginMain") == 0 || std::strcmp(name, "main") == 0;
}

bool TableHasEntry(const CImage& img, const Table& t)
{
    // Entries may be larger than the 24 bytes used here and are stepped over by their own size;
    // smaller ones would overlap.
    if (t.symEntSize < kSymSize || t.symCount > kMaxSymbols)
        return false;
    for (std::uint64_t i = 0; i < t.symCount; ++i) {
        const std::uint64_t at = t.symOffset + i * t.symEntSize;
        unsigned char sym[kSymSize];
        if (!img.Read(at, sym, sizeof sym))
            return false;
        std::uint32_t name = 0;
        std::uint16_t section = 0;
        std::memcpy(&name, sym, 4);
        std::memcpy(&section, sym + 6, 2);
        // The high four bits hold the binding, the low four the type: 0x12 is a global (1)
        // function (2). The type is not looked at.
        const unsigned bind = sym[4] >> 4;
        // A section of 0 marks a symbol the file merely imports, so an object that only refers to
        // main does not count.
        if (section == 0 || (bind != 1 && bind != 2)) // undefined, or not global or weak
            continue;
        if (IsEntryName(img, t, name))
            return true;
    }
    return false;
}

struct Header {
    std::uint64_t phoff = 0, shoff = 0;
    std::uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
};

bool ReadHeader(const CImage& img, Header& h)
{
    unsigned char ident[16];
    if (!img.Read(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0)
        return false;
    // The fixed field offsets used from here on hold only for this class and byte order, so this
    // comes before any other field is read.
    if (ident[4] != 2 /* 64-bit */ || ident[5] != 1 /* little-endian */ || ident[6] != 1 /* version */)
        return false;
    std::uint16_t type = 0, machine = 0;
    if (!img.Get(16, type) || !img.Get(18, machine) || type != kEtDyn || machine != kHostMachine)
        return false;
    return img.Get(32, h.phoff) && img.Get(40, h.shoff) && img.Get(54, h.phentsize) && img.Get(56, h.phnum) &&
           img.Get(58, h.shentsize) && img.Get(60, h.shnum);
}

// Through the section headers: every SHT_DYNSYM with its linked string table.
int FromSections(const CImage& img, const Header& h)
{
    // The answers are 1 for an entry point found, 0 for a symbol table without one, and -1 for
    // nothing to go by, which sends ElfHasVstEntry on to the dynamic segment.
    if (h.shoff == 0 || h.shnum == 0 || h.shentsize < 64 || h.shnum > kMaxHeaders)
        return -1; // no sections to go by
    bool sawDynsym = false;
    for (std::uint64_t i = 0; i < h.shnum; ++i) {
        const std::uint64_t at = h.shoff + i * h.shentsize;
        std::uint32_t type = 0, link = 0;
        std::uint64_t offset = 0, size = 0, entsize = 0;
        if (!img.Get(at + 4, type))
            return -1;
        if (type != kShtDynsym)
            continue;
        if (!img.Get(at + 24, offset) || !img.Get(at + 32, size) || !img.Get(at + 40, link) || !img.Get(at + 56, entsize))
            return 0;
        // Set before the table is checked, so a malformed one still settles the answer and the
        // dynamic segment is not tried.
        sawDynsym = true;
        if (link >= h.shnum || entsize < kSymSize)
            continue;
        // The link field is the index of the section holding this table's names.
        const std::uint64_t strAt = h.shoff + std::uint64_t(link) * h.shentsize;
        Table t;
        t.symOffset = offset;
        t.symEntSize = entsize;
        // A size of 240 with entries of 24 gives 10 symbols. entsize cannot be 0 after the check
        // above.
        t.symCount = size / entsize;
        if (!img.Get(strAt + 24, t.strOffset) || !img.Get(strAt + 32, t.strSize))
            continue;
        if (TableHasEntry(img, t))
            return 1;
    }
    return sawDynsym ? 0 : -1;
}

struct Load {
    std::uint64_t vaddr, offset, filesz;
};

// Turns a memory address into a file offset through the segment that contains it: with vaddr
// 0x2000, offset 0x1000 and filesz 0x500, address 0x2100 gives 0x1100. An address past filesz has
// no bytes in the file and fails.
bool ToOffset(const std::vector<Load>& loads, std::uint64_t address, std::uint64_t& offset)
{
    for (const Load& l : loads)
        if (address >= l.vaddr && address - l.vaddr < l.filesz) {
            offset = l.offset + (address - l.vaddr);
            return true;
        }
    return false;
}

// Symbols counted by the GNU hash table: one past the highest index a chain
// reaches.
bool GnuHashSymbolCount(const CImage& img, std::uint64_t at, std::uint64_t& count)
{
    std::uint32_t nbuckets = 0, symoffset = 0, bloomSize = 0;
    if (!img.Get(at, nbuckets) || !img.Get(at + 4, symoffset) || !img.Get(at + 8, bloomSize))
        return false;
    if (nbuckets > kMaxSymbols || bloomSize > kMaxSymbols)
        return false;
    // The table starts with four 32-bit words, then the bloom filter in 64-bit words: with
    // bloomSize 2 the buckets begin 32 bytes in.
    const std::uint64_t buckets = at + 16 + std::uint64_t(bloomSize) * 8;
    std::uint32_t last = 0;
    for (std::uint64_t b = 0; b < nbuckets; ++b) {
        std::uint32_t v = 0;
        if (!img.Get(buckets + b * 4, v))
            return false;
        // A bucket holds the index of the first symbol in its chain and chains follow each other
        // in bucket order, so the highest start belongs to the last chain and only that one has to
        // be walked.
        last = std::max(last, v);
    }
    // Empty buckets hold 0. When none reaches symoffset, the table has only the symbols before it,
    // which are not hashed.
    if (last < symoffset) {
        count = symoffset;
        return true;
    }
    const std::uint64_t chains = buckets + std::uint64_t(nbuckets) * 4;
    for (std::uint64_t i = last; i - last < kMaxSymbols; ++i) {
        std::uint32_t hash = 0;
        if (!img.Get(chains + (i - symoffset) * 4, hash))
            return false;
        // The low bit marks the end of a chain. With symoffset 5 and last 8, words 3 and 4 are
        // read for symbols 8 and 9; if the second has the bit, the count is 10.
        if (hash & 1) {
            count = i + 1;
            return true;
        }
    }
    return false;
}

// Through the dynamic segment, for files whose section headers are gone.
bool FromDynamic(const CImage& img, const Header& h)
{
    if (h.phoff == 0 || h.phentsize < 56 || h.phnum == 0 || h.phnum > kMaxHeaders)
        return false;
    std::vector<Load> loads;
    std::uint64_t dynOffset = 0, dynSize = 0;
    bool haveDynamic = false;
    for (std::uint64_t i = 0; i < h.phnum; ++i) {
        const std::uint64_t at = h.phoff + i * h.phentsize;
        std::uint32_t type = 0;
        std::uint64_t offset = 0, vaddr = 0, filesz = 0;
        if (!img.Get(at, type) || !img.Get(at + 8, offset) || !img.Get(at + 16, vaddr) || !img.Get(at + 32, filesz))
            return false;
        if (type == kPtLoad)
            loads.push_back({vaddr, offset, filesz});
        else if (type == kPtDynamic && !haveDynamic) {
            dynOffset = offset;
            dynSize = filesz;
            haveDynamic = true;
        }
    }
    if (!haveDynamic)
        return false;
    std::uint64_t symtab = 0, strtab = 0, strsz = 0, syment = kSymSize, hash = 0, gnuHash = 0;
    // Each entry is a 16-byte pair of tag and value. The list ends at the null tag or with the
    // segment, whichever comes first.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(dynSize / 16, kMaxSymbols); ++i) {
        std::int64_t tag = 0;
        std::uint64_t value = 0;
        if (!img.Get(dynOffset + i * 16, tag) || !img.Get(dynOffset + i * 16 + 8, value))
            return false;
        if (tag == kDtNull)
            break;
        switch (tag) {
        case kDtSymtab: symtab = value; break;
        case kDtStrtab: strtab = value; break;
        case kDtStrsz: strsz = value; break;
        case kDtSyment: syment = value; break;
        case kDtHash: hash = value; break;
        case kDtGnuHash: gnuHash = value; break;
        default: break;
        }
    }
    Table t;
    t.symEntSize = syment;
    t.strSize = strsz;
    // An address of 0 means the tag was absent. Without both tables there is nothing to search.
    if (!symtab || !strtab || !ToOffset(loads, symtab, t.symOffset) || !ToOffset(loads, strtab, t.strOffset))
        return false;
    std::uint64_t at = 0;
    std::uint32_t nchain = 0;
    // The dynamic segment does not state the number of symbols. The older hash table gives it
    // directly as its second word, the GNU one through its chains; the distance between the two
    // tables is the last resort.
    if (hash && ToOffset(loads, hash, at) && img.Get(at + 4, nchain))
        t.symCount = nchain;
    else if (gnuHash && ToOffset(loads, gnuHash, at) && GnuHashSymbolCount(img, at, t.symCount))
        ;
    else if (t.strOffset > t.symOffset && syment >= kSymSize)
        t.symCount = (t.strOffset - t.symOffset) / syment; // the usual layout: symbols, then their names
    else
        return false;
    // No table can hold more entries than fit in the file. The max avoids dividing by a syment of
    // 0, which TableHasEntry then refuses.
    t.symCount = std::min(t.symCount, img.Size() / std::max<std::uint64_t>(syment, 1));
    return TableHasEntry(img, t);
}

} // namespace

// False when a loadable segment reaches past the end of the file: the file
// was cut short (an interrupted copy or download) and the loader would
// refuse it, whatever its symbol tables still show.
bool LoadsWithinFile(const CImage& img, const Header& h)
{
    if (h.phoff == 0 || h.phentsize < 56 || h.phnum == 0 || h.phnum > kMaxHeaders)
        return true; // no program headers to go by
    for (std::uint64_t i = 0; i < h.phnum; ++i) {
        const std::uint64_t at = h.phoff + i * h.phentsize;
        std::uint32_t type = 0;
        std::uint64_t offset = 0, filesz = 0;
        if (!img.Get(at, type) || !img.Get(at + 8, offset) || !img.Get(at + 32, filesz))
            return false;
        // Compares the size in the file, not the size in memory, since the zero-filled rest of a
        // segment has no bytes there.
        if (type == kPtLoad && (offset > img.Size() || filesz > img.Size() - offset))
            return false;
    }
    return true;
}

bool ElfHasVstEntry(const ElfByteReader& read, std::uint64_t fileSize)
{
    CImage img(read, fileSize);
    Header h;
    if (!ReadHeader(img, h) || !LoadsWithinFile(img, h))
        return false;
    const int bySections = FromSections(img, h);
    // The dynamic segment is asked only when the sections gave no answer; a plain no from them is
    // final.
    if (bySections >= 0)
        return bySections == 1;
    return FromDynamic(img, h);
}

bool ElfHasVstEntry(const std::uint8_t* data, std::size_t size)
{
    // Needs no bounds check of its own because CImage::Read tests the range before it calls the
    // reader.
    ElfByteReader read = [data](std::uint64_t offset, void* buffer, std::size_t n) {
        if (n)
            std::memcpy(buffer, data + offset, n);
        return true;
    };
    return data && ElfHasVstEntry(read, size);
}
