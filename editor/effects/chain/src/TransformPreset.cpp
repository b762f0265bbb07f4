/*
 * Stores named effect presets as registry values under a key made from a base and the effect's
 * class id. A small preset lies in the value itself; a larger one goes to a file in the
 * application data folder, and the value holds its path. ReadPreset tells the two apart by the
 * value's type. A file named by an existing value is overwritten or deleted only when
 * IsOwnPresetFile places it in that folder. SaveTransformPreset and LoadTransformPreset convert
 * between a live effect and the preset's bytes.
 */
#include "effectschain/TransformPreset.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "appservices/app_paths.h"
#include "appservices/product.h"
#include "common/IAudioTransform.h"
#include "common/IVSTTransform.h"
#include "common/Registry.h"
#include "directshow/interfaces.h"
#include "win32/safe_save.h"
#include "win32/stream.h"
#include "win32/whole_file.h"

#include "StreamBytes.h"

namespace {

// Nothing is put between the two parts, so keyBase must end in a backslash, as LastSettingsKeyBase
// does.
std::string KeyOf(const std::string& keyBase, const CLSID& clsid) { return keyBase + GuidToString(clsid); }

// Resolves links and dots, and the file itself need not exist. An error gives an empty string,
// which IsOwnPresetFile takes as not its own.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    return ec ? std::string() : p.string();
}

} // namespace

std::string LastSettingsKeyBase() { return std::string(kProductKey) + "\\LastSettings\\"; }

std::string PresetFolder()
{
    const std::string appData = AppPaths::GetAppDataFolder();
    if (appData.empty()) return {};
    const std::string folder = appData + "/Sonavelle";
    std::error_code ec;
    // The error is not looked at: the directory test below decides, whether the folder was just
    // made or already there.
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

bool IsOwnPresetFile(const std::string& path)
{
    // The length test comes first because size() - 4 would wrap round for a shorter path.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".pre") != 0) return false;
    const std::string folder = Canonical(PresetFolder());
    const std::string file = Canonical(path);
    if (folder.empty() || file.empty()) return false;
    // The file must lie directly in the folder; one in a subfolder does not count.
    return std::filesystem::path(file).parent_path().string() == folder;
}

// The two parts lie one after the other without a length or mark between them, so
// LoadTransformPreset must read them in the same order. An effect with neither interface adds
// nothing.
std::vector<std::uint8_t> SaveTransformPreset(IUnknown* effect)
{
    CComPtr<IStream> stream;
    if (!effect || FAILED(CreateMemoryStream(&stream)) || !stream) return {};
    CComPtr<IUnknown> object(effect);
    if (auto persist = object.As<IPersistStream>()) persist->Save(stream, TRUE);
    if (auto transform = object.As<IAudioTransform>()) transform->Save(stream);
    return StreamBytes(stream);
}

void LoadTransformPreset(IUnknown* effect, const std::vector<std::uint8_t>& bytes, bool skipVstState)
{
    CComPtr<IStream> stream;
    if (!effect || FAILED(CreateMemoryStream(bytes.data(), bytes.size(), &stream)) || !stream) return;
    CComPtr<IUnknown> object(effect);
    if (auto persist = object.As<IPersistStream>()) persist->Load(stream);
    // Tested after the first part is loaded, so a VST effect still gets its IPersistStream data
    // and only its transform state is left out.
    if (skipVstState && object.As<IVSTTransform>()) return;
    if (auto transform = object.As<IAudioTransform>()) transform->Load(stream);
}

std::vector<std::string> ListPresetNames(const std::string& keyBase, const CLSID& clsid)
{
    std::vector<std::string> names;
    CRegistry key;
    if (key.Open(HKEY_CURRENT_USER, KeyOf(keyBase, clsid)) == ERROR_SUCCESS) key.EnumValueNames(names);
    return names;
}

bool PresetExists(const std::string& keyBase, const CLSID& clsid, const std::string& name)
{
    CRegistry key;
    return key.Open(HKEY_CURRENT_USER, KeyOf(keyBase, clsid)) == ERROR_SUCCESS && key.ValueExists(name);
}

bool WritePreset(const std::string& keyBase, const CLSID& clsid, const std::string& name,
                 const std::vector<std::uint8_t>& bytes, std::string* error)
{
    CRegistry key;
    if (key.Open(HKEY_CURRENT_USER, KeyOf(keyBase, clsid)) != ERROR_SUCCESS) {
        if (error) *error = "The preset could not be stored in the settings.";
        return false;
    }
    // Read before the value is overwritten, since it is the one record of where the old preset
    // file lies.
    const std::string oldPath = key.GetValueType(name) == REG_SZ ? key.ReadString(name, "") : std::string();
    const bool ownOld = !oldPath.empty() && IsOwnPresetFile(oldPath);
    if (bytes.size() <= kMaxRegistryPresetBytes) {
        if (key.WriteBinary(name, bytes.data(), DWORD(bytes.size())) != ERROR_SUCCESS) {
            if (error) *error = "The preset could not be stored in the settings.";
            return false;
        }
        // Deleted only once the value holds the bytes: had that write failed, the value would
        // still name this file.
        if (ownOld) std::remove(oldPath.c_str());
        return true;
    }
    // An own file is reused under its old path; a path outside the preset folder is left alone and
    // a new file is made.
    std::string path = ownOld ? oldPath : std::string();
    if (path.empty()) {
        const std::string folder = PresetFolder();
        path = folder.empty() ? std::string() : AppPaths::MakeUniqueFileName(folder, "pre");
        if (path.empty()) {
            if (error) *error = "No file could be made for the preset in the application data folder.";
            return false;
        }
    }
    // Written through a temporary beside the file: a failed write leaves the old one.
    if (std::string why; !SaveFileReplacing(path, bytes.data(), bytes.size(), why)) {
        if (error) *error = "The preset file " + path + " could not be written.";
        // A new file is cleaned up after a failure, while an old one stays because the value still
        // names it.
        if (!ownOld) std::remove(path.c_str());
        return false;
    }
    key.WriteString(name, path);
    return true;
}

// An empty result stands for a missing value, an unreadable one and a preset without bytes alike.
std::vector<std::uint8_t> ReadPreset(const std::string& keyBase, const CLSID& clsid, const std::string& name)
{
    CRegistry key;
    if (key.Open(HKEY_CURRENT_USER, KeyOf(keyBase, clsid), TRUE) != ERROR_SUCCESS) return {};
    const DWORD type = key.GetValueType(name);
    if (type == REG_BINARY) {
        CComPtr<IStream> stream;
        if (FAILED(CreateMemoryStream(&stream)) || key.ReadBinaryToStream(name, stream) != ERROR_SUCCESS) return {};
        return StreamBytes(stream);
    }
    if (type != REG_SZ) return {};
    const std::string path = key.ReadString(name, "");
    std::vector<std::uint8_t> out;
    std::string why;
    if (path.empty() || !ReadWholeFile(path, kMaxPresetFileBytes, out, why)) return {};
    return out;
}

void RemovePreset(const std::string& keyBase, const CLSID& clsid, const std::string& name)
{
    CRegistry key;
    if (key.Open(HKEY_CURRENT_USER, KeyOf(keyBase, clsid)) != ERROR_SUCCESS || !key.ValueExists(name)) return;
    if (key.GetValueType(name) == REG_SZ) {
        const std::string path = key.ReadString(name, "");
        // The value goes in any case, but a file outside the preset folder stays on disk.
        if (IsOwnPresetFile(path)) std::remove(path.c_str());
    }
    key.DeleteValue(name);
}

// The combo box lists the ROM presets first and the user's after them. With romCount 3, index 1 is
// ROM preset 1 and index 5 is user preset 2. A negative romCount counts as 0, and a negative index
// gives the default choice.
CPresetChoice PresetAtComboIndex(int comboIndex, int romCount)
{
    if (comboIndex < 0) return {};
    if (comboIndex < romCount) return {CPresetChoice::Rom, comboIndex};
    return {CPresetChoice::User, comboIndex - std::max(romCount, 0)};
}
