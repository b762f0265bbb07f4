#pragma once
// The pins of a graph filter as tests wire them (the filter's first pin of
// a direction); header only, for binaries that link the graph layer.
#include "com/unknown.h"
#include "directshow/interfaces.h"

// The filter's first pin of that direction; null when it has none.
inline CComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    CComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    IPin* pin = nullptr;
    ULONG n = 0;
    while (pins->Next(1, &pin, &n) == S_OK) {
        CComPtr<IPin> p = CComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        if (d == direction) return p;
    }
    return nullptr;
}
