#pragma once
// Snapshot enumerators of pins, media types and filters.
#include <vector>

#include "directshow/interfaces.h"

HRESULT CreatePinEnumerator(std::vector<CComPtr<IPin>> pins, IEnumPins** out);
HRESULT CreateMediaTypeEnumerator(std::vector<AM_MEDIA_TYPE> types, IEnumMediaTypes** out);
HRESULT CreateFilterEnumerator(std::vector<CComPtr<IBaseFilter>> filters, IEnumFilters** out);
