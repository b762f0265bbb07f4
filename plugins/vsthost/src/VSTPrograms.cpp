// Settings in and out of the plug-in: the transform state (IAudioTransform
// Save/Load), program and bank files, and program names.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>

#include "vst2/preset_files.h"
#include "vsthost/PlugInPaths.h"
#include "vsthost/VSTTransform.h"
#include "win32/paths.h"
#include "win32/whole_file.h"

namespace {

// Buffers plug-ins write texts into: larger than the interface promises,
// because plug-ins are known to write past its limits.
struct TextBuffer {
    // Zeroed up front, so a plug-in that writes nothing reads back as an empty text.
    char text[512] = {};
    // The length scan stops at 512 bytes, so a text the plug-in left unterminated still ends
    // inside the buffer.
    std::string Get() const { return std::string(text, ::strnlen(text, sizeof text)); }
};
// Text handed to a plug-in, terminated in a buffer of at least 257 bytes.
struct NameBuffer {
    // A private, writable copy, because the dispatcher takes a plain void pointer and the plug-in
    // may write through it.
    char text[512] = {};
    explicit NameBuffer(const std::string& name)
    {
        // At most 511 bytes are copied, so the last byte keeps its initial zero and a longer name
        // is cut rather than left unterminated.
        std::memcpy(text, name.data(), std::min(name.size(), sizeof text - 1));
    }
};

// Bytes a program name takes in a state without chunks: 24 of text and a closing zero. Save and
// Load both build the record layout on it, so a change makes stored states unreadable.
constexpr std::size_t kStateNameField = 25;
// Program and bank files above this size are refused rather than read.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;
// Parameter and program counts a plug-in may claim before it is not believed.
constexpr std::int32_t kMaxCount = 1 << 20;

// A negative count becomes 0 and one above 1048576 becomes 1048576, so the loops and size sums
// below can use the result directly.
std::int32_t Bounded(std::int32_t count) { return std::clamp(count, 0, kMaxCount); }

// Appends the four bytes as they lie in memory; Load copies them back the same way, so both sides
// share the machine's byte order.
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), b, b + 4);
}
void PutF32(std::vector<std::uint8_t>& out, float v)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), b, b + 4);
}

// Only the text is lowered before comparing, so the suffix has to be passed in lower case.
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

// "Lead" becomes "Lead.fxp", while "Lead.FXP" already matches and stays as it is.
std::string WithExtension(std::string path, const char* ext)
{
    if (!EndsWithNoCase(path, ext)) path += ext;
    return path;
}

// The whole file, or false when it cannot be opened or read or is too large
// (opened without blocking; only a regular file is read).
bool ReadProgramFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    // The reason for a failure is dropped here; LoadProgram and LoadBank answer a plain E_FAIL.
    std::string why;
    return ReadWholeFile(path, kMaxFileBytes, bytes, why);
}

// Reads exactly size bytes; false on a short read or a stream error.
bool ReadExact(IStream* stream, void* buffer, std::size_t size)
{
    // A stream may deliver less than was asked for, so reading goes on until the sum is complete.
    // A size of 0 succeeds without touching the stream, which lets an empty chunk through.
    std::size_t done = 0;
    while (done < size) {
        // Each request is capped at 1 GiB so that the size always fits the ULONG the stream takes.
        const ULONG want = static_cast<ULONG>(std::min<std::size_t>(size - done, 1u << 30));
        ULONG got = 0;
        // A successful read of 0 bytes means the stream has ended; without this test the loop
        // would never finish.
        if (FAILED(stream->Read(static_cast<char*>(buffer) + done, want, &got)) || got == 0) return false;
        done += got;
    }
    return true;
}

// Bytes from the stream's position to its end; false when it cannot be told.
bool RemainingBytes(IStream* stream, std::uint64_t& remaining)
{
    ULARGE_INTEGER position;
    // Seeking by zero from the current place reports the position without moving it.
    if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position))) return false;
    STATSTG stat;
    // STATFLAG_NONAME leaves the name out, so there is no string to free afterwards.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
    // A position past the end would make the unsigned subtraction wrap to a huge count.
    if (stat.cbSize.QuadPart < position.QuadPart) return false;
    remaining = stat.cbSize.QuadPart - position.QuadPart;
    return true;
}

} // namespace

// ---- Names -------------------------------------------------------------------

std::string CVSTTransform::CurrentProgramName() const
{
    TextBuffer name;
    Dispatch(vst2::op::GetProgramName, 0, 0, name.text);
    return name.Get();
}

// Asks by index first, which leaves the current program alone. If the plug-in answers 0, the
// program is selected, its name read and the earlier program selected again, so the plug-in sees
// two program changes.
std::string CVSTTransform::ProgramNameAt(std::int32_t program) const
{
    TextBuffer name;
    if (Dispatch(vst2::op::GetProgramNameIndexed, program, 0, name.text) != 0) return name.Get();
    const auto current = Dispatch(vst2::op::GetProgram);
    Dispatch(vst2::op::SetProgram, 0, program);
    std::string text = CurrentProgramName();
    Dispatch(vst2::op::SetProgram, 0, current);
    return text;
}

// The caller owns the returned string. The output is cleared before the load check, so it is null
// on every failure past the pointer test.
HRESULT CVSTTransform::GetProgramName(LONG programIndex, BSTR* programName)
{
    if (!programName) return E_POINTER;
    *programName = nullptr;
    if (!IsLoaded()) return E_FAIL;
    *programName = SysAllocString(ProgramNameAt(programIndex));
    return *programName ? S_OK : E_OUTOFMEMORY;
}

// The request carries no index, so the name goes to whichever program is current.
HRESULT CVSTTransform::RenameProgram(BSTR newProgramName)
{
    if (!IsLoaded()) return E_FAIL;
    NameBuffer name(BstrToUtf8(newProgramName));
    Dispatch(vst2::op::SetProgramName, 0, 0, name.text);
    return S_OK;
}

// ---- Transform state -------------------------------------------------------

HRESULT CVSTTransform::Save(IStream* stream)
{
    if (!stream) return E_POINTER;
    if (!IsLoaded()) return E_FAIL;
    // The path needs at least one zero after it in the field, because Load rejects a field without
    // one. A path of exactly kStatePathBytes is therefore already too long.
    if (m_path.size() >= kStatePathBytes) return E_FAIL; // would not come back whole
    try {
        // The state starts with the path in a zero-filled field of fixed size. With chunks the
        // current program and the chunk follow; without them come three counts and one record per
        // program.
        std::vector<std::uint8_t> state(kStatePathBytes, 0);
        std::memcpy(state.data(), m_path.data(), m_path.size());
        const auto current = static_cast<std::int32_t>(Dispatch(vst2::op::GetProgram));
        if (HasChunks()) {
            void* chunk = nullptr;
            const auto bytes = Dispatch(vst2::op::GetChunk, 0, 0, &chunk);
            // Zero bytes with a null pointer is a valid empty chunk; a size without data, or a
            // negative size, is not.
            if (bytes < 0 || (bytes > 0 && !chunk)) return E_FAIL;
            // The chunk's length is not stored: Load takes everything up to the end of the stream
            // as the chunk, so nothing may be written after it.
            PutI32(state, current);
            const auto* first = static_cast<const std::uint8_t*>(chunk);
            // The chunk lies in the plug-in's memory, so it is copied here before any further
            // request is made.
            state.insert(state.end(), first, first + bytes);
        } else {
            const std::int32_t programs = Bounded(m_pEffect->programCount);
            const std::int32_t params = Bounded(m_pEffect->parameterCount);
            PutI32(state, programs);
            PutI32(state, params);
            PutI32(state, current);
            for (std::int32_t p = 0; p < programs; ++p) {
                // Names and parameters can only be asked of the current program, so each one has
                // to be selected in turn.
                Dispatch(vst2::op::SetProgram, 0, p);
                std::string name = CurrentProgramName();
                // "Lead" gets 20 zeros and a name of 30 bytes loses its last 6. With the zero
                // pushed below, every name takes exactly 25 bytes, which keeps the records equally
                // long.
                name.resize(kStateNameField - 1, '\0'); // cut to 24 and zero-fill
                state.insert(state.end(), name.begin(), name.end());
                state.push_back(0);
                for (std::int32_t i = 0; i < params; ++i) PutF32(state, GetParameter(i));
            }
            // The loop leaves the last program selected; saving must not change what the user
            // hears.
            Dispatch(vst2::op::SetProgram, 0, current);
        }
        // IStream::Write takes a 32-bit size, so a larger state would be cut silently by the cast.
        if (state.size() > std::numeric_limits<ULONG>::max()) return E_FAIL;
        ULONG written = 0;
        const HRESULT hr = stream->Write(state.data(), static_cast<ULONG>(state.size()), &written);
        if (FAILED(hr)) return hr;
        // A stream may report success and still have taken fewer bytes, which would leave a state
        // that cannot be loaded.
        return written == state.size() ? S_OK : STG_E_MEDIUMFULL;
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into an HRESULT so that no exception crosses the COM
        // interface.
        return E_OUTOFMEMORY;
    }
}

HRESULT CVSTTransform::Load(IStream* stream)
{
    if (!stream) return E_POINTER;
    try {
        char field[kStatePathBytes];
        if (!ReadExact(stream, field, sizeof field)) {
            m_lastError = "The stored settings are incomplete.";
            return E_FAIL;
        }
        const std::size_t length = ::strnlen(field, sizeof field);
        // No zero in the whole field means the path has no end, so the field is not used as a
        // string.
        if (length == sizeof field) {
            m_lastError = "The stored settings name no plug-in.";
            return E_FAIL;
        }
        const std::string path(field, length);
        std::string why;
        // The path comes from the stored data and loading a library runs its code, so the check
        // has to come before LoadPlugIn.
        if (!IsTrustedPlugInPath(path, &why)) {
            m_lastError = why;
            return E_FAIL;
        }
        // This replaces the plug-in loaded so far. The form of the rest depends on the new
        // plug-in's flags, so it can only be read after the load; a later failure leaves the new
        // plug-in in place.
        if (!LoadPlugIn(path)) return E_FAIL;

        std::uint64_t remaining = 0;
        if (HasChunks()) {
            std::int32_t program = 0; // stored, not applied
            // The four program bytes must be consumed even though they are not used, otherwise the
            // chunk would start four bytes early.
            if (!ReadExact(stream, &program, 4) || !RemainingBytes(stream, remaining) ||
                remaining > kMaxFileBytes) {
                m_lastError = "The stored settings are damaged.";
                return E_FAIL;
            }
            std::vector<std::uint8_t> chunk(static_cast<std::size_t>(remaining));
            if (!ReadExact(stream, chunk.data(), chunk.size())) {
                m_lastError = "The stored settings are damaged.";
                return E_FAIL;
            }
            // Index 0 means the chunk covers the whole bank, matching the request in Save; the
            // program files use index 1.
            Dispatch(vst2::op::SetChunk, 0, static_cast<std::intptr_t>(chunk.size()), chunk.data());
        } else {
            std::int32_t header[3] = {}; // programs, parameters, current program
            if (!ReadExact(stream, header, sizeof header) || !RemainingBytes(stream, remaining)) {
                m_lastError = "The stored settings are incomplete.";
                return E_FAIL;
            }
            const std::int32_t programs = header[0];
            const std::int32_t params = header[1];
            // With 3 parameters a record is 25 + 12 = 37 bytes, so 2 programs need 74 bytes after
            // the header.
            const std::uint64_t record = kStateNameField + 4ull * static_cast<std::uint64_t>(std::max(params, 0));
            if (programs < 0 || params < 0 || static_cast<std::uint64_t>(programs) * record > remaining) {
                m_lastError = "The stored settings are damaged.";
                return E_FAIL;
            }
            // Everything is read before anything is applied.
            std::vector<std::uint8_t> body(static_cast<std::size_t>(programs * record));
            if (!ReadExact(stream, body.data(), body.size())) {
                m_lastError = "The stored settings are incomplete.";
                return E_FAIL;
            }
            // The stored counts may differ from the plug-in's own. Only the common part is
            // applied: surplus stored programs or parameters are skipped, and the plug-in's
            // surplus ones keep their values.
            const std::int32_t ownPrograms = Bounded(m_pEffect->programCount);
            const std::int32_t ownParams = Bounded(m_pEffect->parameterCount);
            for (std::int32_t p = 0; p < std::min(programs, ownPrograms); ++p) {
                // The step is the stored record size, not one computed from the plug-in's own
                // count, so records are found correctly when the counts differ.
                const std::uint8_t* at = body.data() + static_cast<std::size_t>(p) * record;
                // One byte longer than the field, so the name ends even if all 25 stored bytes are
                // used.
                char name[kStateNameField + 1] = {};
                std::memcpy(name, at, kStateNameField);
                NameBuffer text(name);
                Dispatch(vst2::op::SetProgram, 0, p);
                Dispatch(vst2::op::SetProgramName, 0, 0, text.text);
                for (std::int32_t i = 0; i < std::min(params, ownParams); ++i) {
                    float value;
                    // Copied instead of read through a float pointer, because values start 25
                    // bytes into a record and so are not aligned.
                    std::memcpy(&value, at + kStateNameField + 4 * static_cast<std::size_t>(i), 4);
                    SetParameter(i, value);
                }
            }
            // Comes last, because the loop above selects each program it fills.
            Dispatch(vst2::op::SetProgram, 0, header[2]);
        }
        NotifyPages();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---- Program and bank files ------------------------------------------------

HRESULT CVSTTransform::WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The new file is complete before it replaces the old one.
    const std::filesystem::path target(path);
    std::string folder = target.parent_path().string();
    // A bare file name has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    // The temporary file is made in the target's own folder because rename cannot move a file
    // between file systems.
    ExclusiveTempFile temp = CreateExclusiveTempFile(folder, ".sv-preset-", "tmp");
    if (!temp) return E_FAIL;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from what was taken. An
        // interrupted call is repeated; any other error, or a write of 0 bytes, ends it as failed.
        const ssize_t n = ::write(temp.fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else ok = false;
    }
    // The data is forced to disk before the rename; otherwise a crash could leave the final name
    // on a file whose contents never arrived.
    ok = ok && ::fsync(temp.fd) == 0;
    // close stands on the left so that it runs even after an earlier failure and the descriptor is
    // not leaked.
    ok = (::close(temp.fd) == 0) && ok;
    // rename swaps the name in one step, so a reader finds either the old file or the whole new
    // one.
    if (ok) ok = ::rename(temp.path.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.path.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CVSTTransform::SaveProgram(BSTR savePath)
{
    if (!IsLoaded()) return E_FAIL;
    try {
        vst2::ProgramFile file;
        // LoadProgram compares this id and refuses a file written for another plug-in.
        file.uniqueId = m_pEffect->uniqueId;
        file.pluginVersion = m_pEffect->version;
        file.program.name = CurrentProgramName();
        if (HasChunks()) {
            void* chunk = nullptr;
            // Index 1 asks for the current program alone, where SaveBank passes 0 for all
            // programs.
            const auto bytes = Dispatch(vst2::op::GetChunk, 1, 0, &chunk);
            if (bytes < 0 || (bytes > 0 && !chunk)) return E_FAIL;
            file.chunkForm = true;
            file.chunkParameterCount = m_pEffect->parameterCount;
            const auto* first = static_cast<const std::uint8_t*>(chunk);
            // Copied at once, since the buffer belongs to the plug-in.
            file.chunk.assign(first, first + bytes);
        } else {
            const std::int32_t params = Bounded(m_pEffect->parameterCount);
            for (std::int32_t i = 0; i < params; ++i) file.program.values.push_back(GetParameter(i));
        }
        return WriteFileAtomically(WithExtension(BstrToUtf8(savePath), ".fxp"), vst2::WriteProgramFile(file));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CVSTTransform::SaveBank(BSTR savePath)
{
    if (!IsLoaded()) return E_FAIL;
    try {
        vst2::BankFile file;
        file.uniqueId = m_pEffect->uniqueId;
        file.pluginVersion = m_pEffect->version;
        // Kept both for the file and for selecting the program again after the loop below.
        const auto current = static_cast<std::int32_t>(Dispatch(vst2::op::GetProgram));
        file.currentProgram = current;
        if (HasChunks()) {
            void* chunk = nullptr;
            const auto bytes = Dispatch(vst2::op::GetChunk, 0, 0, &chunk);
            if (bytes < 0 || (bytes > 0 && !chunk)) return E_FAIL;
            file.chunkForm = true;
            file.chunkProgramCount = m_pEffect->programCount;
            const auto* first = static_cast<const std::uint8_t*>(chunk);
            file.chunk.assign(first, first + bytes);
        } else {
            const std::int32_t programs = Bounded(m_pEffect->programCount);
            const std::int32_t params = Bounded(m_pEffect->parameterCount);
            for (std::int32_t p = 0; p < programs; ++p) {
                Dispatch(vst2::op::SetProgram, 0, p);
                vst2::ProgramRecord record;
                record.name = CurrentProgramName();
                for (std::int32_t i = 0; i < params; ++i) record.values.push_back(GetParameter(i));
                file.programs.push_back(std::move(record));
            }
            // Undoes the selections the loop made while reading each program.
            Dispatch(vst2::op::SetProgram, 0, current);
        }
        return WriteFileAtomically(WithExtension(BstrToUtf8(savePath), ".fxb"), vst2::WriteBankFile(file));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CVSTTransform::LoadProgram(BSTR loadPath)
{
    if (!IsLoaded()) return E_FAIL;
    try {
        std::vector<std::uint8_t> bytes;
        // The unqualified name is the helper above, which only fetches the bytes;
        // vst2::ReadProgramFile then interprets them.
        if (!ReadProgramFile(BstrToUtf8(loadPath), bytes)) return E_FAIL;
        const auto file = vst2::ReadProgramFile(bytes);
        // All checks come before the first change, so a refused file leaves the plug-in as it was.
        // A chunk file does not fit a plug-in that works with single parameters, nor the other way
        // round.
        if (!file || file->chunkForm != HasChunks() || file->uniqueId != m_pEffect->uniqueId) return E_FAIL;
        NameBuffer name(file->program.name);
        Dispatch(vst2::op::SetProgramName, 0, 0, name.text);
        if (file->chunkForm) {
            std::vector<std::uint8_t> chunk = file->chunk; // the plug-in may keep a pointer into it only for the call
            Dispatch(vst2::op::SetChunk, 1, static_cast<std::intptr_t>(chunk.size()), chunk.data());
        } else {
            // A file with 12 values on a plug-in with 10 parameters sets 10; with 8 values the
            // last two parameters stay as they are.
            const std::size_t count =
                std::min(file->program.values.size(), static_cast<std::size_t>(Bounded(m_pEffect->parameterCount)));
            for (std::size_t i = 0; i < count; ++i)
                SetParameter(static_cast<std::int32_t>(i), file->program.values[i]);
        }
        NotifyPages();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CVSTTransform::LoadBank(BSTR loadPath)
{
    if (!IsLoaded()) return E_FAIL;
    try {
        std::vector<std::uint8_t> bytes;
        if (!ReadProgramFile(BstrToUtf8(loadPath), bytes)) return E_FAIL;
        const auto file = vst2::ReadBankFile(bytes);
        if (!file || file->chunkForm != HasChunks() || file->uniqueId != m_pEffect->uniqueId) return E_FAIL;
        if (file->chunkForm) {
            std::vector<std::uint8_t> chunk = file->chunk;
            // The chunk replaces the whole bank, and the file's current program is not applied in
            // this form.
            Dispatch(vst2::op::SetChunk, 0, static_cast<std::intptr_t>(chunk.size()), chunk.data());
        } else {
            const std::int32_t ownPrograms = Bounded(m_pEffect->programCount);
            const std::size_t ownParams = static_cast<std::size_t>(Bounded(m_pEffect->parameterCount));
            // Remembered because the loop changes the selection and the stored current program may
            // not exist here.
            const auto before = Dispatch(vst2::op::GetProgram);
            const std::size_t programs = std::min(file->programs.size(), static_cast<std::size_t>(ownPrograms));
            for (std::size_t p = 0; p < programs; ++p) {
                const auto& record = file->programs[p];
                Dispatch(vst2::op::SetProgram, 0, static_cast<std::intptr_t>(p));
                NameBuffer name(record.name);
                Dispatch(vst2::op::SetProgramName, 0, 0, name.text);
                for (std::size_t i = 0; i < std::min(record.values.size(), ownParams); ++i)
                    SetParameter(static_cast<std::int32_t>(i), record.values[i]);
            }
            // A stored current program the plug-in does not have is not selected.
            const bool valid = file->currentProgram >= 0 && file->currentProgram < ownPrograms;
            // With 16 programs, 0 to 15 are accepted; a stored 16 brings back the program that was
            // current before the load.
            Dispatch(vst2::op::SetProgram, 0, valid ? file->currentProgram : before);
        }
        NotifyPages();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
