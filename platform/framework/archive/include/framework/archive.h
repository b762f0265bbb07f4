#pragma once
// The binary object archive: little-endian values, length-prefixed strings and
// tagged objects, as the program's document files are laid out.
//
// Objects are written through WriteObject, which puts a tag before each one:
//   0x0000                       a null object
//   0xFFFF, schema, name length, name   the first object of a class new to this
//                                archive; the class takes the next index
//   0x8000 | class index         an object of a class written before
//   index                        a reference to an object written before
// Classes and objects share one index counter that starts at 1. An index of
// 0x7FFF or more does not fit the 15-bit forms: the tag is then 0x7FFF
// followed by a uint32 (0x80000000 | index for a class, index for an object).
// The object's own payload follows its tag.
//
// Loading never reads past the end of the file: a value that does not fit
// throws CArchiveException(endOfFile); every other malformed input throws one
// of the other causes. Callers bound counts read from the file with
// CheckCount before they allocate or loop.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/archive_exception.h"
#include "framework/file.h"
#include "framework/object.h"

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // The archive does not own the file. bufSize is accepted for callers that
    // size it; values go straight to the file.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_nMode == load; }
    bool IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }
    // The path of the file behind the archive (UTF-8, may be empty); objects
    // that refer to files beside the document resolve them against it.
    const std::string& GetFilePath() const { return m_pFile->GetFilePath(); }

    // Nothing is buffered; kept so that callers can close archives explicitly.
    void Flush() {}
    void Close() {}

    // Raw bytes.
    void Read(void* buffer, std::size_t count);
    void Write(const void* buffer, std::size_t count);

    // Bytes left between the current position and the end of the file.
    std::uint64_t GetBytesRemaining() const;
    // Throws badIndex unless count items of at least minBytesEach bytes each
    // can still be in the file (count is what the file claimed).
    void CheckCount(std::int64_t count, std::uint64_t minBytesEach) const;

    // Scalars, little-endian.
    CArchive& operator<<(BYTE v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(SHORT v);
    CArchive& operator<<(LONG v);
    CArchive& operator<<(DWORD v);
    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(SHORT& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(DWORD& v);

    // Strings: written as UTF-16 (marker 0xFF 0xFFFE, then the length, then the
    // characters); read in that form or in the single-byte form, whose bytes
    // are taken as Latin-1. Text is UTF-8 on our side.
    void WriteString(const std::string& utf8);
    std::string ReadString();
    CArchive& operator<<(const std::string& s) { WriteString(s); return *this; }
    CArchive& operator>>(std::string& s) { s = ReadString(); return *this; }

    // Writes the object's tag and, for an object not yet written, its payload.
    void WriteObject(const CObject* pObj);

    // Reads a tagged new object that must derive from pExpected (any class
    // when null). A null tag gives null; a reference to an object read before
    // throws badIndex, since the returned object is owned by the caller.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* pExpected);

    // Like ReadObject, but a reference to an object read earlier from this
    // archive is accepted and returned in `shared` (owned elsewhere).
    struct LoadedObject {
        std::unique_ptr<CObject> owned;
        CObject* shared = nullptr;
        CObject* get() const { return owned ? owned.get() : shared; }
    };
    LoadedObject ReadObjectOrReference(const CRuntimeClass* pExpected);

    // The schema stored with the class of the object being read.
    UINT GetObjectSchema() const { return m_nObjectSchema; }

    [[noreturn]] void ThrowError(CArchiveException::Cause cause) const;

private:
    static constexpr WORD kNullTag = 0;
    static constexpr WORD kNewClassTag = 0xFFFF;
    static constexpr WORD kClassTag = 0x8000;
    static constexpr WORD kBigObjectTag = 0x7FFF;
    static constexpr DWORD kBigClassTag = 0x80000000u;
    static constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;
    static constexpr std::size_t kMaxClassName = 64;

    struct LoadEntry {
        const CRuntimeClass* pClass = nullptr;  // set for a class entry
        UINT nSchema = 0;
        CObject* pObject = nullptr;             // set for an object entry
    };

    void RequireLoading() const;
    void RequireStoring() const;
    DWORD NextIndex();
    void WriteClassTag(const CRuntimeClass* pClass);
    // A reference to a class or object stored before: index | smallFlag in a
    // WORD, or kBigObjectTag and index | bigFlag in a DWORD when it does not fit.
    void WriteStoredIndex(DWORD index, WORD smallFlag, DWORD bigFlag);
    std::uint64_t ReadStringLength(bool& unicode);

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema = 0;
    DWORD m_nMapCount = 1;  // next index of a class or object
    std::map<const CObject*, DWORD> m_storedObjects;
    std::map<const CRuntimeClass*, DWORD> m_storedClasses;
    std::vector<LoadEntry> m_loaded;  // index -> entry; entry 0 is the null object
};
