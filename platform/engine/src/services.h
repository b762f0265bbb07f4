#pragma once
// Program-wide engine services: the settings host and the image registry.
#include <string>

#include "engine/core_settings.h"
#include "engine/image_registry.h"

namespace sv::engine {

class CCoreSettings final : public CComObject<CCoreSettings, ICoreSettings> {
public:
    HRESULT Initialize(LONG mode, BSTR appName, BSTR productKey) override;

private:
    std::string appName_;
};

// Images are kept program-wide, so a registry object may be released once
// the images are in.
class CImageRegistry final : public CComObject<CImageRegistry, IImageRegistry> {
public:
    HRESULT RegisterImage(LONG imageId, LONG kind, IStream* image) override;
    HRESULT RegisterImageLink(LONG imageId, LONG kind, LONG otherImageId) override;
    HRESULT GetImage(LONG imageId, LONG kind, IStream** image) override;
};

std::string CurrentProductKey();

} // namespace sv::engine
