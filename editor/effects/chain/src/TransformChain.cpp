/*
 * Turns an ordered list of effects into chain-file bytes and back. Loading picks one of two
 * readers by the file's signature; the reader walks the bytes through CReader and hands a class id
 * and a state to MakeLoadedEntry, which makes the effect or says what it refused. Bytes that run
 * out fail the whole load, while a refused effect only lands in the dropped list. The readers fill
 * a separate list, which replaces the chain's entries after success. Saving asks the effects for
 * their current state and writes the newest layout, whichever layout the chain was read from.
 */
#include "effectschain/TransformChain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "appservices/app_paths.h"
#include "com/com.h"
#include "common/IVSTTransform.h"
#include "directshow/interfaces.h"
#include "dxadapter/DXFilterAdapter.h"
#include "effectschain/EffectClasses.h"
#include "effectschain/PlugInTree.h"
#include "win32/bstr.h"
#include "win32/safe_save.h"
#include "win32/stream.h"
#include "win32/whole_file.h"

#include "StreamBytes.h"

namespace {

// ---- entries ---------------------------------------------------------------

// The state an effect writes now.
std::vector<std::uint8_t> SavedState(IAudioTransform* transform)
{
    CComPtr<IStream> stream;
    if (!transform || FAILED(CreateMemoryStream(&stream)) || !stream) return {};
    transform->Save(stream);
    return StreamBytes(stream);
}

// The result is either the stream's failure or the effect's own answer to Load. The adapter branch
// of MakeLoadedEntry refuses an entry for it; the VST branch asks VstLoaded instead.
HRESULT LoadState(IAudioTransform* transform, const std::vector<std::uint8_t>& state)
{
    CComPtr<IStream> stream;
    HRESULT hr = CreateMemoryStream(state.data(), state.size(), &stream);
    if (FAILED(hr)) return hr;
    return transform->Load(stream);
}

// A VST host effect with nothing loaded yet.
CComPtr<IAudioTransform> EmptyVstTransform()
{
    CComPtr<IAudioTransform> transform;
    CoCreateInstance(CLSID_VSTTransform, transform, CLSCTX_ALL);
    return transform;
}

// S_OK is compared exactly, so another success code such as S_FALSE also counts as no plug-in
// loaded.
bool VstLoaded(IAudioTransform* transform)
{
    CComPtr<IVSTTransform> vst = CComPtr<IAudioTransform>(transform).As<IVSTTransform>();
    LONG id = 0;
    return vst && vst->GetPlugID(&id) == S_OK;
}

// The path field a VST state begins with, as text.
std::string VstPathOf(const std::vector<std::uint8_t>& state)
{
    // A state shorter than the field is taken as it is; a field of 260 bytes without a NUL gives
    // all 260 as the path.
    const std::size_t n = std::min<std::size_t>(state.size(), 260);
    std::string path(reinterpret_cast<const char*>(state.data()), n);
    if (auto nul = path.find('\0'); nul != std::string::npos) path.resize(nul);
    return path;
}

// The class id's text stands in when the plug-in tree has no name for the filter, so the message
// can still tell which one was left out.
std::string AdapterEntryName(const CLSID& filter)
{
    std::string name = FindPlugInName(PlugInsKey(), filter);
    return name.empty() ? GuidToString(filter) : name;
}

// Makes the entry a chain file names, or null (why in *refused) when the
// class may not be created from a file or its effect could not be made.
std::unique_ptr<CTransformInfo> MakeLoadedEntry(const CLSID& clsid, const std::vector<std::uint8_t>& state,
                                                std::string& refused)
{
    if (clsid == CLSID_VSTTransform) {
        // The host loads the plug-in the state names only from the user's
        // own VST lists; anything else leaves it empty.
        CComPtr<IAudioTransform> vst = EmptyVstTransform();
        if (vst && !state.empty()) LoadState(vst, state);
        if (!vst || !VstLoaded(vst)) {
            refused = state.empty() ? std::string("VST plug-in") : VstPathOf(state);
            return nullptr;
        }
        return std::make_unique<CTransformInfo>(vst, CLSID_VSTTransform);
    }
    if (clsid == CLSID_DXFilterAdapter) {
        // An adapter's state starts with the 16-byte id of the filter it wraps. The id is checked
        // against the registered plug-ins before the adapter is made, so an unregistered filter is
        // refused without its state being loaded.
        const CLSID filter = state.size() >= 16 ? GuidFromBytes(state.data()) : GUID_NULL;
        if (!IsRegisteredDirectXPlugIn(filter)) {
            refused = state.size() >= 16 ? GuidToString(filter) : GuidToString(clsid);
            return nullptr;
        }
        auto entry = std::make_unique<CTransformInfo>(CLSID_DXFilterAdapter);
        CLSID loaded{};
        if (!entry->HasEffect() || FAILED(LoadState(entry->m_pTransform, state))) {
            refused = AdapterEntryName(filter);
            return nullptr;
        }
        // A successful Load is not enough: the adapter must report that it now holds the very
        // filter checked above, or the entry is refused under that filter's name.
        if (auto adapter = entry->m_pTransform.As<IDXFilterAdapter>(); !adapter || FAILED(adapter->GetFilterClass(&loaded)) ||
                                                                        loaded != filter) {
            refused = AdapterEntryName(filter);
            return nullptr;
        }
        return entry;
    }
    // The constructor below tries to create whatever class it is given, so an id that comes from a
    // file is tested first.
    if (!IsBuiltInEffectClass(clsid) && !IsRegisteredDirectXPlugIn(clsid)) {
        refused = GuidToString(clsid);
        return nullptr;
    }
    auto entry = std::make_unique<CTransformInfo>(clsid);
    if (!entry->HasEffect()) {
        refused = GuidToString(clsid);
        return nullptr;
    }
    // An empty state leaves the effect with the settings it was created with. Load's result is not
    // checked here, so the entry stays whatever it returns.
    if (!state.empty()) LoadState(entry->m_pTransform, state);
    return entry;
}

// ---- reading -----------------------------------------------------------------

// Reads from a byte range; every read fails once the bytes run out.
class CReader {
public:
    // m_p and m_left move together, and the reads test m_left before they touch the bytes, so a
    // failed read consumes nothing. The reader does not own the bytes: the buffer must outlive it.
    CReader(const std::uint8_t* data, std::size_t size) : m_p(data), m_left(size) {}
    bool Read(void* out, std::size_t n)
    {
        if (n > m_left) return false;
        // memcpy may not be given a null pointer even for zero bytes, so an empty read skips it.
        if (n) std::memcpy(out, m_p, n);
        m_p += n;
        m_left -= n;
        return true;
    }
    bool Bytes(std::size_t n, std::vector<std::uint8_t>& out)
    {
        // Tested before assign allocates: a length of 0xFFFFFFFF in a short file fails here
        // instead of asking for 4 GB.
        if (n > m_left) return false;
        out.assign(m_p, m_p + n);
        m_p += n;
        m_left -= n;
        return true;
    }
    bool Skip(std::size_t n)
    {
        if (n > m_left) return false;
        m_p += n;
        m_left -= n;
        return true;
    }
    template <class T>
    bool Value(T& v)
    {
        std::uint8_t b[sizeof(T)];
        if (!Read(b, sizeof b)) return false;
        // Built from the low byte up, so the result does not depend on the machine's byte order:
        // 2C 01 gives 0x012C, which is 300. Read as a std::int16_t, FF FF gives -1.
        std::uint64_t x = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) x |= std::uint64_t(b[i]) << (8 * i);
        v = static_cast<T>(x);
        return true;
    }
    bool Guid(GUID& g)
    {
        std::uint8_t b[16];
        if (!Read(b, 16)) return false;
        g = GuidFromBytes(b);
        return true;
    }
    std::size_t Left() const { return m_left; }

private:
    const std::uint8_t* m_p;
    std::size_t m_left;
};

// UTF-16LE text of a value, up to its first NUL.
std::string TextOf(const std::vector<std::uint8_t>& value)
{
    std::u16string text;
    // Going by pairs leaves out an odd last byte: 41 00 42 00 43 gives "AB".
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const char16_t c = char16_t(value[i] | (value[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return Utf16ToUtf8(text);
}

// After the signature come a 32-bit version, a signed 16-bit count and the entries: a 16-byte
// class id, in older versions a name with a 16-bit length, an enabled byte, a 32-bit state length
// and the state. Serialize writes the same order without the name, so the two must change
// together. Bytes after the last entry are ignored.
bool ReadChainFile(CReader& in, std::vector<std::unique_ptr<CTransformInfo>>& out, std::vector<std::string>& dropped)
{
    std::uint32_t version = 0;
    // A version above the one Serialize writes is refused, as its layout is not known here.
    if (!in.Value(version) || version > kChainFileVersion) return false;
    std::int16_t count = 0;
    if (!in.Value(count)) return false;
    for (int i = 0; i < count; ++i) {
        CLSID clsid;
        if (!in.Guid(clsid)) return false;
        bool oldFilter = false;
        CLSID filter{};
        if (version < kChainFileVersion) {
            std::uint16_t nameBytes = 0;
            if (!in.Value(nameBytes) || !in.Skip(nameBytes)) return false;
            // Older files stored a filter under its own class.
            if (IsRegisteredDirectXPlugIn(clsid)) {
                oldFilter = true;
                filter = clsid;
                clsid = CLSID_DXFilterAdapter;
            }
        }
        std::uint8_t enabled = 0;
        std::uint32_t length = 0;
        std::vector<std::uint8_t> state;
        if (!in.Value(enabled) || !in.Value(length) || !in.Bytes(length, state)) return false;
        // The older state lacks the filter id that MakeLoadedEntry takes from the first 16 bytes,
        // so it is put in front: a 100-byte state becomes 116 bytes.
        if (oldFilter) {
            const auto id = GuidToBytes(filter);
            state.insert(state.begin(), id.begin(), id.end());
        }
        // The entry's bytes have all been consumed by now, so a refused effect is just listed and
        // the next entry still starts in the right place.
        std::string refused;
        if (auto entry = MakeLoadedEntry(clsid, state, refused)) {
            entry->m_bEnabled = enabled;
            out.push_back(std::move(entry));
        } else {
            dropped.push_back(refused);
        }
    }
    return true;
}

// Entries here are lists of fields, each a 16-bit tag, a 32-bit length and the value. The fields
// are collected first and interpreted afterwards, so their order does not matter, and a repeated
// path or state takes the last value. No enabled flag is read: an entry keeps the one it was
// constructed with.
bool ReadGenericDataFile(CReader& in, std::vector<std::unique_ptr<CTransformInfo>>& out,
                         std::vector<std::string>& dropped)
{
    char head[18];
    // 18 bytes are read but 17 compared, so the byte after the text may hold anything.
    if (!in.Read(head, sizeof head) || std::memcmp(head, "Generic Data File", 17) != 0) return false;
    std::int32_t format = 0;
    GUID type;
    if (!in.Value(format) || format != 1000 || !in.Guid(type) || type != kGenericChainDocType) return false;
    std::int32_t count = 0;
    if (!in.Value(count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint16_t fields = 0;
        if (!in.Value(fields)) return false;
        int kind = 0;
        CLSID clsid{};
        std::string path;
        std::vector<std::uint8_t> state;
        for (int f = 0; f < fields; ++f) {
            std::uint16_t tag = 0;
            std::uint32_t length = 0;
            std::vector<std::uint8_t> value;
            if (!in.Value(tag) || !in.Value(length) || !in.Bytes(length, value)) return false;
            switch (tag) {
            case 1:
                if (!value.empty()) kind = value[0];
                break;
            case 3: path = TextOf(value); break;
            case 4:
                if (auto g = ParseGuid(TextOf(value))) clsid = *g;
                else clsid = GUID_NULL;
                break;
            case 6: state = std::move(value); break;
            default: break; // 2 (name), 5 and unknown tags
            }
        }
        std::vector<std::uint8_t> full;
        CLSID entryClass{};
        switch (kind) {
        case 1: {
            // The VST state begins with the plug-in's path in a 260-byte field.
            if (path.size() >= 260) {
                dropped.push_back(path);
                continue;
            }
            // The zeros pad the path to the fixed field: a 40-byte path is followed by 220 of
            // them, and the effect's own state starts at offset 260. The size test above leaves
            // room for at least one, so the path is always terminated.
            full.assign(260, 0);
            std::memcpy(full.data(), path.data(), path.size());
            entryClass = CLSID_VSTTransform;
            break;
        }
        case 2: {
            // The filter id goes in front of the state, the shape that the adapter branch of
            // MakeLoadedEntry takes apart.
            const auto id = GuidToBytes(clsid);
            full.assign(id.begin(), id.end());
            entryClass = CLSID_DXFilterAdapter;
            break;
        }
        case 3: entryClass = clsid; break;
        // An entry of another kind, or without a kind field (still 0), is passed over and not
        // listed in dropped.
        default: continue;
        }
        full.insert(full.end(), state.begin(), state.end());
        std::string refused;
        if (auto entry = MakeLoadedEntry(entryClass, full, refused)) {
            // Kind 3 loads its state even when it is empty.
            if (kind == 3 && full.empty()) LoadState(entry->m_pTransform, full);
            out.push_back(std::move(entry));
        } else {
            dropped.push_back(kind == 1 ? path : refused);
        }
    }
    return true;
}

void PutLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    // Low byte first, the order CReader::Value reads: 300 in two bytes becomes 2C 01.
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

// ---- CTransformInfo ------------------------------------------------------------

CTransformInfo::CTransformInfo(const CLSID& clsid)
{
    // The class is tried as an effect first and then as a DirectShow filter to be wrapped in an
    // adapter. The early returns after a failure leave m_pTransform null, which marks an entry
    // without its effect.
    if (SUCCEEDED(CoCreateInstance(clsid, m_pTransform, CLSCTX_ALL)) && m_pTransform) {
        m_clsid = clsid;
        return;
    }
    m_pTransform = nullptr;
    CComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, filter, CLSCTX_ALL)) || !filter) return;
    CComPtr<IDXFilterAdapter> adapter;
    if (FAILED(CoCreateInstance(CLSID_DXFilterAdapter, adapter, CLSCTX_ALL)) || !adapter) return;
    m_pTransform = adapter.As<IAudioTransform>();
    if (!m_pTransform) return;
    // The entry takes the adapter's class, not the filter's, so Serialize writes an adapter entry
    // and loading it goes through the adapter branch again.
    m_clsid = CLSID_DXFilterAdapter;
    adapter->SetFilter(filter, clsid);
}

CTransformInfo::CTransformInfo(const std::string& vstPath)
{
    // Set before the host is created, so the class id does not tell whether the effect exists;
    // m_pTransform does.
    m_clsid = CLSID_VSTTransform;
    if (FAILED(CoCreateInstance(CLSID_VSTTransform, m_pTransform, CLSCTX_ALL)) || !m_pTransform) {
        m_pTransform = nullptr;
        return;
    }
    if (auto vst = m_pTransform.As<IVSTTransform>()) vst->LoadVST(CComBSTR(vstPath));
}

CTransformInfo::CTransformInfo(IAudioTransform* transform, const CLSID& clsid) : m_pTransform(transform), m_clsid(clsid) {}

CTransformInfo::~CTransformInfo()
{
    // The settings window goes first: it holds the effect's pages.
    m_pSettingsDlg.reset();
    m_pTransform = nullptr;
}

std::string CTransformInfo::GetName() const
{
    if (!m_pTransform) return {};
    // The name in the user's plug-in tree wins for a wrapped filter. Without one, the effect's own
    // name below is used.
    if (m_clsid == CLSID_DXFilterAdapter) {
        CLSID filter{};
        if (auto adapter = m_pTransform.As<IDXFilterAdapter>(); adapter && SUCCEEDED(adapter->GetFilterClass(&filter))) {
            if (std::string name = FindPlugInName(PlugInsKey(), filter); !name.empty()) return name;
        }
    }
    // The caller owns the returned BSTR and must free it. It starts as null, which SysFreeString
    // accepts when the call sets nothing.
    BSTR name = nullptr;
    m_pTransform->GetName(&name);
    std::string text = Utf16ToUtf8(BstrView(name));
    SysFreeString(name);
    return text;
}

// ---- CTransformChain -------------------------------------------------------------

void CTransformChain::AddTail(std::unique_ptr<CTransformInfo> entry)
{
    if (entry) m_entries.push_back(std::move(entry));
}

void CTransformChain::InsertAt(std::size_t index, std::unique_ptr<CTransformInfo> entry)
{
    // Null is turned away here and in AddTail because EnabledEffects and Serialize dereference the
    // entries without a check.
    if (!entry) return;
    if (index >= m_entries.size())
        m_entries.push_back(std::move(entry));
    else
        m_entries.insert(m_entries.begin() + std::ptrdiff_t(index), std::move(entry));
}

// Ownership passes to the caller: ignoring the result destroys the entry, and its settings window
// with it.
std::unique_ptr<CTransformInfo> CTransformChain::RemoveAt(std::size_t index)
{
    if (index >= m_entries.size()) return nullptr;
    auto entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
    return entry;
}

bool CTransformChain::MoveEntry(std::size_t from, std::size_t to)
{
    if (from >= m_entries.size()) return false;
    if (from == to) return true;
    // Inserted before the entry at `to` (the head when there is none), then
    // taken out of its old place.
    const std::size_t before = to < m_entries.size() ? to : 0;
    auto entry = std::move(m_entries[from]);
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(from));
    // Taking the entry out shifts those behind it down by one. In A B C D, moving 0 to 2 gives
    // before = 2 and at = 1, so the result is B A C D; moving 3 to 1 keeps at = 1 and gives A D B
    // C.
    const std::size_t at = before > from ? before - 1 : before;
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(at), std::move(entry));
    return true;
}

// The returned pointers hold references of their own, so the effects outlive an entry that is
// removed while the list is in use.
std::vector<CComPtr<IAudioTransform>> CTransformChain::EnabledEffects() const
{
    std::vector<CComPtr<IAudioTransform>> out;
    for (const auto& e : m_entries)
        if (e->m_bEnabled && e->m_pTransform) out.push_back(e->m_pTransform);
    return out;
}

std::vector<std::uint8_t> CTransformChain::Serialize() const
{
    std::vector<std::uint8_t> out(kChainFileHeader, kChainFileHeader + kChainFileHeaderBytes);
    PutLE(out, kChainFileVersion, 4);
    // The cast keeps 16 bits, so SaveToFile turns away longer chains first: 40000 entries would
    // read back as -25536 and load as none.
    PutLE(out, std::uint16_t(m_entries.size()), 2);
    for (const auto& e : m_entries) {
        const auto id = GuidToBytes(e->m_clsid);
        out.insert(out.end(), id.begin(), id.end());
        out.push_back(std::uint8_t(e->m_bEnabled & 0xFF));
        // Fetched before anything of it is written, because its length goes in front of it.
        const std::vector<std::uint8_t> state = SavedState(e->m_pTransform);
        PutLE(out, std::uint32_t(state.size()), 4);
        out.insert(out.end(), state.begin(), state.end());
    }
    return out;
}

bool CTransformChain::SaveToFile(const std::string& path) const
{
    // The count field holds 16 bits and the reader takes it as signed.
    if (m_entries.size() > 32767) return false;
    const std::vector<std::uint8_t> bytes = Serialize();
    std::string why;
    return SaveFileReplacing(path, bytes.data(), bytes.size(), why);
}

// Both readers work on local lists, so a failure leaves the chain and *dropped as they were. On
// success *dropped is replaced, not added to.
bool CTransformChain::LoadFromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::string>* dropped)
{
    std::vector<std::unique_ptr<CTransformInfo>> loaded;
    std::vector<std::string> left;
    bool ok;
    if (bytes.size() >= kChainFileHeaderBytes && std::memcmp(bytes.data(), kChainFileHeader, kChainFileHeaderBytes) == 0) {
        CReader in(bytes.data() + kChainFileHeaderBytes, bytes.size() - kChainFileHeaderBytes);
        ok = ReadChainFile(in, loaded, left);
    } else {
        CReader in(bytes.data(), bytes.size());
        ok = ReadGenericDataFile(in, loaded, left);
    }
    if (!ok) return false;
    m_entries = std::move(loaded);
    if (dropped) *dropped = std::move(left);
    return true;
}

bool CTransformChain::LoadFromFile(const std::string& path, std::vector<std::string>* dropped, std::string* unreadable)
{
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(path, kMaxChainFileBytes, bytes, why)) {
        if (unreadable) *unreadable = WholeFileErrorText(path, why);
        return false;
    }
    // Cleared so that the caller can tell two failures apart: false with a text means the file
    // could not be read, false with an empty text means its bytes are not a chain.
    if (unreadable) unreadable->clear();
    return LoadFromBytes(bytes, dropped);
}
