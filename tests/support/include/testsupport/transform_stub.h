#pragma once
// A base for the fake effects of tests: IAudioTransform with the members a
// fake has no use for (property pages, persistence, name, section, the
// reserved slots) answering E_NOTIMPL. A fake lists it among its
// interfaces in place of IAudioTransform and writes Process, Flush, Reset
// and SetFormat, and whichever of the others it means to answer.
#include "common/IAudioTransform.h"

struct CAudioTransformStub : IAudioTransform {
    HRESULT GetPages(CAUUID*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*) override { return E_NOTIMPL; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(DWORD*) override { return E_NOTIMPL; }
    HRESULT Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetSection(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }

protected:
    ~CAudioTransformStub() = default;
};
