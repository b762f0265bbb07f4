// The binary object archive: scalars, strings and tagged objects.
#include <cstring>
#include <type_traits>

#include "framework/archive.h"
#include "framework/utf16.h"

// The unnamed buffer size is ignored. Entry 0 keeps m_loaded in step with m_nMapCount, which
// starts at 1, so while loading the next index is always m_loaded.size().
CArchive::CArchive(CFile* pFile, UINT nMode, int) : m_pFile(pFile), m_nMode(nMode)
{
    m_loaded.emplace_back();  // index 0: the null object
}

void CArchive::ThrowError(CArchiveException::Cause cause) const
{
    throw CArchiveException(cause, m_pFile->GetFilePath());
}

void CArchive::RequireLoading() const
{
    if (!IsLoading())
        ThrowError(CArchiveException::writeOnly);
}

void CArchive::RequireStoring() const
{
    if (!IsStoring())
        ThrowError(CArchiveException::readOnly);
}

void CArchive::Read(void* buffer, std::size_t count)
{
    RequireLoading();
    // Checked before the file is touched, so a value that does not fit leaves both the buffer and
    // the position as they were.
    if (count > GetBytesRemaining())
        ThrowError(CArchiveException::endOfFile);
    if (count > 0 && m_pFile->Read(buffer, count) != count)
        ThrowError(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, std::size_t count)
{
    RequireStoring();
    m_pFile->Write(buffer, count);
}

std::uint64_t CArchive::GetBytesRemaining() const
{
    std::uint64_t length = m_pFile->GetLength();
    std::uint64_t position = m_pFile->GetPosition();
    // A position at or past the end gives 0; the unsigned subtraction would otherwise wrap to a
    // huge count.
    return position < length ? length - position : 0;
}

void CArchive::CheckCount(std::int64_t count, std::uint64_t minBytesEach) const
{
    if (count < 0)
        ThrowError(CArchiveException::badIndex);
    // Dividing avoids the overflow that count * minBytesEach could have. With 39 bytes left and 4
    // bytes each, 39 / 4 = 9, so a count of 10 throws. A minimum of 0 leaves only the sign check.
    if (minBytesEach > 0 && static_cast<std::uint64_t>(count) > GetBytesRemaining() / minBytesEach)
        ThrowError(CArchiveException::badIndex);
}

namespace {

template <typename T>
void StoreLE(CArchive& ar, T v)
{
    using U = std::make_unsigned_t<T>;
    // Shifting the unsigned form gives the same bytes on any host: WORD 0x1234 is written as 34
    // 12, and SHORT -2 as FE FF.
    U u = static_cast<U>(v);
    BYTE bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<BYTE>(u >> (8 * i));
    ar.Write(bytes, sizeof(T));
}

template <typename T>
T LoadLE(CArchive& ar)
{
    using U = std::make_unsigned_t<T>;
    BYTE bytes[sizeof(T)];
    ar.Read(bytes, sizeof(T));
    U u = 0;
    // Rebuilds the value from its lowest byte up, so 34 12 becomes 0x1234 whatever the host's byte
    // order; the final cast restores the sign.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (static_cast<U>(bytes[i]) << (8 * i)));
    return static_cast<T>(u);
}

} // namespace

CArchive& CArchive::operator<<(BYTE v) { StoreLE(*this, v); return *this; }
CArchive& CArchive::operator<<(WORD v) { StoreLE(*this, v); return *this; }
CArchive& CArchive::operator<<(SHORT v) { StoreLE(*this, v); return *this; }
CArchive& CArchive::operator<<(LONG v) { StoreLE(*this, v); return *this; }
CArchive& CArchive::operator<<(DWORD v) { StoreLE(*this, v); return *this; }
CArchive& CArchive::operator>>(BYTE& v) { v = LoadLE<BYTE>(*this); return *this; }
CArchive& CArchive::operator>>(WORD& v) { v = LoadLE<WORD>(*this); return *this; }
CArchive& CArchive::operator>>(SHORT& v) { v = LoadLE<SHORT>(*this); return *this; }
CArchive& CArchive::operator>>(LONG& v) { v = LoadLE<LONG>(*this); return *this; }
CArchive& CArchive::operator>>(DWORD& v) { v = LoadLE<DWORD>(*this); return *this; }

// ---- strings ----------------------------------------------------------------

void CArchive::WriteString(const std::string& utf8)
{
    std::u16string text = ArchiveUtf8ToUtf16(utf8);
    std::size_t length = text.size();
    *this << BYTE(0xFF) << WORD(0xFFFE);
    // The length counts UTF-16 units, not UTF-8 bytes, and takes the shortest form that fits.
    // "abc" is stored as FF FE FF 03 followed by three WORDs; a length of 300 is stored as FF 2C
    // 01 after the marker. The WORD form stops below 0xFFFE because the reader takes that value
    // for the marker.
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << BYTE(0xFF) << static_cast<WORD>(length);
    } else {
        if (length > 0xFFFFFFFEu)
            ThrowError(CArchiveException::genericException);
        *this << BYTE(0xFF) << WORD(0xFFFF) << static_cast<DWORD>(length);
    }
    for (char16_t c : text)
        *this << static_cast<WORD>(c);
}

// Each width has its highest value reserved as a step to the next one: BYTE 0xFF leads to a WORD,
// WORD 0xFFFF to a DWORD, and DWORD 0xFFFFFFFF to a 64-bit length stored low half first. The
// marker sets unicode and restarts the loop at the BYTE form.
std::uint64_t CArchive::ReadStringLength(bool& unicode)
{
    unicode = false;
    for (;;) {
        BYTE b = 0;
        *this >> b;
        if (b < 0xFF)
            return b;
        WORD w = 0;
        *this >> w;
        if (w == 0xFFFE) {
            // The UTF-16 marker comes once, before the real length.
            if (unicode)
                ThrowError(CArchiveException::badIndex);
            unicode = true;
            continue;
        }
        if (w < 0xFFFF)
            return w;
        DWORD dw = 0;
        *this >> dw;
        if (dw < 0xFFFFFFFFu)
            return dw;
        DWORD lo = 0;
        DWORD hi = 0;
        *this >> lo >> hi;
        return (static_cast<std::uint64_t>(hi) << 32) | lo;
    }
}

std::string CArchive::ReadString()
{
    bool unicode = false;
    std::uint64_t length = ReadStringLength(unicode);
    std::uint64_t unit = unicode ? 2 : 1;
    // Checked before allocating, so a false length cannot ask for more memory than the file has
    // bytes. Dividing keeps a 64-bit length from wrapping, as length * unit could.
    if (length > GetBytesRemaining() / unit)
        ThrowError(CArchiveException::endOfFile);
    std::vector<BYTE> bytes(static_cast<std::size_t>(length * unit));
    Read(bytes.data(), bytes.size());
    if (unicode) {
        std::u16string text(static_cast<std::size_t>(length), u'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return ArchiveUtf16ToUtf8(text);
    }
    // Each byte widens to the code unit of the same value, which is exactly what Latin-1 means in
    // UTF-16.
    std::u16string latin1(bytes.begin(), bytes.end());
    return ArchiveUtf16ToUtf8(latin1);
}

// ---- objects ----------------------------------------------------------------

DWORD CArchive::NextIndex()
{
    // Keeps indexes below the bit that kBigClassTag uses, so a class index and an object index
    // stay distinguishable in the DWORD form.
    if (m_nMapCount > kMaxMapCount)
        ThrowError(CArchiveException::badIndex);
    return m_nMapCount++;
}

void CArchive::WriteStoredIndex(DWORD index, WORD smallFlag, DWORD bigFlag)
{
    // 0x7FFF itself must take the long form: as an object tag it would equal kBigObjectTag, and
    // with the class flag it would become 0xFFFF, the new-class tag. The largest short index,
    // 0x7FFE, gives 0xFFFE for a class.
    if (index < kBigObjectTag)
        *this << static_cast<WORD>(smallFlag | index);
    else
        *this << kBigObjectTag << (bigFlag | index);
}

void CArchive::WriteClassTag(const CRuntimeClass* pClass)
{
    auto it = m_storedClasses.find(pClass);
    if (it != m_storedClasses.end()) {
        WriteStoredIndex(it->second, kClassTag, kBigClassTag);
        return;
    }
    std::size_t nameLength = std::strlen(pClass->m_lpszClassName);
    if (nameLength >= kMaxClassName)
        ThrowError(CArchiveException::badClass);
    *this << kNewClassTag << pClass->m_wSchema << static_cast<WORD>(nameLength);
    Write(pClass->m_lpszClassName, nameLength);
    // The class takes its index before the object does, in the order the reader assigns them. In a
    // new archive the first object's class is 1 and the object 2; a second object of that class is
    // written with tag 0x8001 and becomes 3.
    m_storedClasses.emplace(pClass, NextIndex());
}

void CArchive::WriteObject(const CObject* pObj)
{
    RequireStoring();
    if (!pObj) {
        *this << kNullTag;
        return;
    }
    // Identity is the object's address, not its content: two equal objects are both written in
    // full, while the same one met again becomes a reference.
    auto it = m_storedObjects.find(pObj);
    if (it != m_storedObjects.end()) {
        WriteStoredIndex(it->second, 0, 0);
        return;
    }
    WriteClassTag(pObj->GetRuntimeClass());
    // Registered before its payload is written, so an object that refers back to itself, directly
    // or through others, yields a reference instead of endless recursion.
    m_storedObjects.emplace(pObj, NextIndex());
    // Storing only reads the object; Serialize is shared with loading.
    const_cast<CObject*>(pObj)->Serialize(*this);
}

// Mirrors WriteObject: the tag leads to a new class, a known class or an earlier object. The first
// two go on to create an object and read its payload; the last returns early with null or a shared
// pointer.
CArchive::LoadedObject CArchive::ReadObjectOrReference(const CRuntimeClass* pExpected)
{
    RequireLoading();
    WORD wTag = 0;
    *this >> wTag;
    DWORD obTag = 0;
    if (wTag == kBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);

    const CRuntimeClass* pClass = nullptr;
    UINT schema = 0;
    if (wTag == kNewClassTag) {
        WORD wSchema = 0;
        WORD nameLength = 0;
        *this >> wSchema >> nameLength;
        if (nameLength >= kMaxClassName)
            ThrowError(CArchiveException::badClass);
        char name[kMaxClassName] = {};
        Read(name, nameLength);
        pClass = CRuntimeClass::FromName(std::string_view(name, nameLength));
        if (!pClass)
            ThrowError(CArchiveException::badClass);
        if (wSchema != pClass->m_wSchema && !pClass->m_bVersionable)
            ThrowError(CArchiveException::badSchema);
        schema = wSchema;
        LoadEntry entry;
        entry.pClass = pClass;
        entry.nSchema = schema;
        NextIndex();
        m_loaded.push_back(entry);
    } else if (obTag & kBigClassTag) {
        DWORD index = obTag & ~kBigClassTag;
        // An index must name an entry already read and of the right kind; an object's index used
        // as a class is refused here, and a class's index used as an object further down.
        if (index == 0 || index >= m_loaded.size() || !m_loaded[index].pClass)
            ThrowError(CArchiveException::badIndex);
        pClass = m_loaded[index].pClass;
        schema = m_loaded[index].nSchema;
    } else {
        LoadedObject result;
        if (obTag == 0)
            return result;
        if (obTag >= m_loaded.size() || !m_loaded[obTag].pObject)
            ThrowError(CArchiveException::badIndex);
        CObject* pObject = m_loaded[obTag].pObject;
        if (pExpected && !pObject->IsKindOf(pExpected))
            ThrowError(CArchiveException::badClass);
        result.shared = pObject;
        return result;
    }

    // Checked before creation, so an object of an unexpected class is never constructed or given
    // the archive to read.
    if (pExpected && !pClass->IsDerivedFrom(pExpected))
        ThrowError(CArchiveException::badClass);
    LoadedObject result;
    result.owned = pClass->CreateObject();
    if (!result.owned)
        ThrowError(CArchiveException::badClass);
    LoadEntry entry;
    entry.pObject = result.owned.get();
    NextIndex();
    // Added before Serialize so that the payload can refer back to its own object, and so that
    // nested objects get the same indexes as when written. The entry is a plain pointer: the
    // object must stay alive while later tags may refer to it.
    m_loaded.push_back(entry);
    // Serialize may read nested objects that set their own schema; restoring it lets the outer
    // object still ask for its own after reading them.
    UINT savedSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    result.owned->Serialize(*this);
    m_nObjectSchema = savedSchema;
    return result;
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* pExpected)
{
    LoadedObject loaded = ReadObjectOrReference(pExpected);
    // Only a reference sets shared. A null tag leaves both members empty, so it passes and gives
    // null.
    if (loaded.shared)
        ThrowError(CArchiveException::badIndex);
    return std::move(loaded.owned);
}
