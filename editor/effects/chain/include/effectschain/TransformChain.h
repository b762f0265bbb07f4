#pragma once
// An effect chain: an ordered list of effects (IAudioTransform) applied one
// after the other, the first entry first; and its file (".aec").
//
// The chain file, little-endian, no padding:
//   0   27  "Sonavelle Effect Chain File" (no NUL)
//   27   4  version 0x00010100
//   31   2  entry count n
//   33      n entries: class id (16, GUID field layout), enabled byte (the low
//           byte of m_bEnabled), state length L (4), L bytes of the effect's
//           IAudioTransform::Save.
// Files of versions below 0x00010100 carry, after the class id, a 16-bit
// byte count and that many bytes of UTF-16 name (skipped), and store a graph
// filter under its own class id with the filter's state alone; they are read
// as filter-adapter entries. The older "Generic Data File" chain format is
// read as well, never written.
//
// Chain files come from outside (downloads, a double click, a drop), so
// loading trusts nothing in them: every length is bounded by the bytes left
// and a short read fails the load; only built-in effects, the filters listed
// under "Plug Ins\DirectX" (through the filter adapter) and VST plug-ins the
// VST host accepts from the user's own lists are created. Any other entry,
// and any entry whose effect could not be created, is left out and named in
// the load's report. A failed load leaves the chain as it was.
//
// The chain and its entries belong to the user-interface thread; processing
// takes references to the effects and never changes the list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "common/IAudioTransform.h"
#include "win32/guid.h"

inline constexpr char kChainFileHeader[] = "Sonavelle Effect Chain File";
inline constexpr std::size_t kChainFileHeaderBytes = 27;
inline constexpr std::uint32_t kChainFileVersion = 0x00010100;
// The document type of the older chain format.
inline constexpr GUID kGenericChainDocType = MakeGuid("{06851165-C192-4185-9599-0046A876D82B}");

// The modeless settings window of an entry (made by the effect dialog's
// module); the entry owns it and destroys it with itself.
class CTransformSettingsWindow {
public:
    virtual ~CTransformSettingsWindow() = default;
};

class CTransformInfo {
public:
    // An entry for a class: the class as an effect, else (a graph filter)
    // the filter adapter running it, saved under the adapter's class. No
    // effect when neither can be made. The caller decides whether the class
    // may be created at all.
    explicit CTransformInfo(const CLSID& clsid);
    // An entry for a VST plug-in file the user chose (loads it).
    explicit CTransformInfo(const std::string& vstPath);
    // An entry holding an effect made elsewhere, saved under clsid.
    CTransformInfo(IAudioTransform* transform, const CLSID& clsid);
    ~CTransformInfo();
    CTransformInfo(const CTransformInfo&) = delete;
    CTransformInfo& operator=(const CTransformInfo&) = delete;

    // The effect's display name (empty without an effect). Filter-adapter
    // entries are named after their "Plug Ins\DirectX" entry when listed.
    std::string GetName() const;
    bool HasEffect() const { return m_pTransform != nullptr; }

    std::unique_ptr<CTransformSettingsWindow> m_pSettingsDlg;
    CComPtr<IAudioTransform> m_pTransform;
    CLSID m_clsid{};
    // Nonzero: the effect is applied; 0: it is passed over.
    std::int32_t m_bEnabled = 1;
};

class CTransformChain {
public:
    CTransformChain() = default;
    CTransformChain(const CTransformChain&) = delete;
    CTransformChain& operator=(const CTransformChain&) = delete;
    CTransformChain(CTransformChain&&) = default;
    CTransformChain& operator=(CTransformChain&&) = default;

    std::size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    CTransformInfo* GetAt(std::size_t index) const { return index < m_entries.size() ? m_entries[index].get() : nullptr; }
    void AddTail(std::unique_ptr<CTransformInfo> entry);
    // Inserts before index (appends when index is past the end).
    void InsertAt(std::size_t index, std::unique_ptr<CTransformInfo> entry);
    // Takes the entry out (null when there is none).
    std::unique_ptr<CTransformInfo> RemoveAt(std::size_t index);
    void RemoveAll() { m_entries.clear(); }
    // Moves the entry at from to just before the entry that stood at to
    // (to the head when there is none at to); from == to changes nothing.
    // False when there is no entry at from.
    bool MoveEntry(std::size_t from, std::size_t to);
    // The effects of the enabled entries, in chain order.
    std::vector<CComPtr<IAudioTransform>> EnabledEffects() const;

    // The file's bytes for this chain (the effects' states as they are now).
    std::vector<std::uint8_t> Serialize() const;
    // Writes the chain to a temporary file beside path and renames it over
    // path once complete; false (the old file untouched) on any failure.
    bool SaveToFile(const std::string& path) const;

    // Replaces the entries by those of a chain file or a Generic Data File
    // held in bytes. False, the chain unchanged, when the bytes are neither,
    // the version is newer than ours, or the data ends early. Entries left
    // out are named in *dropped (optional).
    bool LoadFromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::string>* dropped = nullptr);
    // The same from a file: a regular file of at most kMaxChainFileBytes,
    // opened without blocking. False when it cannot be read (the message
    // naming the file and why in *unreadable, optional; emptied when the
    // file was read but is no chain).
    bool LoadFromFile(const std::string& path, std::vector<std::string>* dropped = nullptr,
                      std::string* unreadable = nullptr);

private:
    std::vector<std::unique_ptr<CTransformInfo>> m_entries;
};

// The largest chain file read: many effects, each with a state as large as
// a preset file may be.
inline constexpr std::size_t kMaxChainFileBytes = 256u << 20;

// The reorder message of an effect list: lParam = from * 0xFFFF + to.
inline constexpr unsigned kItemMovedWParam = 100;
inline long MakeItemMovedParam(unsigned from, unsigned to) { return long(from) * 0xFFFF + long(to); }
inline unsigned ItemMovedFrom(long lParam) { return unsigned(lParam / 0xFFFF); }
inline unsigned ItemMovedTo(long lParam) { return unsigned(lParam % 0xFFFF); }
