// The settings host and the image registry: program-wide engine services.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core_settings.h"
#include "engine/engine.h"
#include "engine/image_registry.h"
#include "services.h"

namespace sv::engine {

namespace {

std::mutex g_settingsMutex;
// Allocated once and never freed, so code that runs during static destruction at exit can still
// use it. Callers hold g_settingsMutex while they touch the string.
std::string& ProductKeyStorage()
{
    static auto* key = new std::string();
    return *key;
}

// Both maps are keyed by image id and kind. Registering in one erases the key from the other, so a
// key has either bytes or a link, not both.
struct ImageTable {
    std::mutex mutex;
    std::map<std::pair<LONG, LONG>, std::vector<BYTE>> images;
    std::map<std::pair<LONG, LONG>, LONG> links;
};
ImageTable& Images()
{
    static auto* table = new ImageTable();
    return *table;
}

} // namespace

// The key is shared by the whole program, so the latest successful call from any instance replaces
// it; the application name stays with the instance.
HRESULT CCoreSettings::Initialize(LONG mode, BSTR appName, BSTR productKey)
{
    if (mode != 2) return E_INVALIDARG;
    std::lock_guard lock(g_settingsMutex);
    appName_ = BstrToUtf8(appName);
    ProductKeyStorage() = BstrToUtf8(productKey);
    return S_OK;
}

std::string CurrentProductKey()
{
    std::lock_guard lock(g_settingsMutex);
    return ProductKeyStorage();
}

HRESULT CImageRegistry::RegisterImage(LONG imageId, LONG kind, IStream* image)
{
    if (!image) return E_POINTER;
    LARGE_INTEGER zero;
    HRESULT hr = image->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    // The stream is read in full before the table is locked, so a slow stream doesn't hold up
    // lookups and a failed read leaves the old entry intact.
    std::vector<BYTE> bytes;
    BYTE buffer[16384];
    for (;;) {
        ULONG got = 0;
        hr = image->Read(buffer, sizeof buffer, &got);
        if (FAILED(hr)) return hr;
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    auto& t = Images();
    std::lock_guard lock(t.mutex);
    t.links.erase({imageId, kind});
    t.images[{imageId, kind}] = std::move(bytes);
    return S_OK;
}

// The target is looked up in GetImage, not here, so it may be registered later or replaced. A link
// changes the id but keeps the kind.
HRESULT CImageRegistry::RegisterImageLink(LONG imageId, LONG kind, LONG otherImageId)
{
    auto& t = Images();
    std::lock_guard lock(t.mutex);
    t.images.erase({imageId, kind});
    t.links[{imageId, kind}] = otherImageId;
    return S_OK;
}

HRESULT CImageRegistry::GetImage(LONG imageId, LONG kind, IStream** image)
{
    if (!image) return E_POINTER;
    *image = nullptr;
    auto& t = Images();
    std::lock_guard lock(t.mutex);
    // Links may chain; a cycle ends after as many steps as there are links.
    for (std::size_t step = 0; step <= t.links.size(); ++step) {
        // With links 5 to 7 and 7 to 9 and bytes under 9, asking for 5 succeeds on the third pass.
        // With 5 and 6 linked to each other, three passes find nothing and the result is S_FALSE
        // with a null stream.
        auto it = t.images.find({imageId, kind});
        if (it != t.images.end()) return CreateMemoryStream(it->second.data(), it->second.size(), image);
        auto link = t.links.find({imageId, kind});
        if (link == t.links.end()) break;
        imageId = link->second;
    }
    return S_FALSE;
}

} // namespace sv::engine

const char* EngineProductKey()
{
    // One copy per thread keeps the returned pointer valid until the same thread calls again,
    // whatever other threads do.
    static thread_local std::string copy;
    copy = sv::engine::CurrentProductKey();
    return copy.c_str();
}
