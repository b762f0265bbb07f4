#include "anchor_objects.h"

#include <utility>

namespace sv::engine {

namespace {

// Fields and IBaseAnchor of every marker kind.
template <class I>
class AnchorImpl : public I {
public:
    HRESULT GetPosition(LONGLONG* frame) override
    {
        if (!frame) return E_POINTER;
        *frame = position_;
        return S_OK;
    }
    HRESULT SetPosition(LONGLONG frame) override
    {
        if (frame < 0) return E_INVALIDARG;
        position_ = frame;
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = SysAllocString(std::u16string_view(name_));
        return S_OK;
    }
    HRESULT SetName(BSTR name) override
    {
        name_ = std::u16string(BstrView(name));
        return S_OK;
    }

protected:
    LONGLONG position_ = 0;
    std::u16string name_;
};

template <class I>
class RegionImpl : public AnchorImpl<I> {
public:
    HRESULT GetLength(LONGLONG* frames) override
    {
        if (!frames) return E_POINTER;
        *frames = length_;
        return S_OK;
    }
    HRESULT SetLength(LONGLONG frames) override
    {
        if (frames < 0) return E_INVALIDARG;
        length_ = frames;
        return S_OK;
    }

protected:
    LONGLONG length_ = 0;
};

class CLabelAnchor final : public CComObject<CLabelAnchor, AnchorImpl<ILabelAnchor>> {
public:
    HRESULT GetTypeId(CLSID* type) override
    {
        if (!type) return E_POINTER;
        *type = CLSID_LabelAnchor;
        return S_OK;
    }
    HRESULT Clone(IBaseAnchor** copy) override
    {
        if (!copy) return E_POINTER;
        auto c = CLabelAnchor::Create();
        c->position_ = position_;
        c->name_ = name_;
        *copy = static_cast<IBaseAnchor*>(c.Detach());
        return S_OK;
    }
};

class CRegionAnchor final : public CComObject<CRegionAnchor, RegionImpl<IRegionAnchor>> {
public:
    HRESULT GetTypeId(CLSID* type) override
    {
        if (!type) return E_POINTER;
        *type = CLSID_RegionAnchor;
        return S_OK;
    }
    HRESULT Clone(IBaseAnchor** copy) override
    {
        if (!copy) return E_POINTER;
        auto c = CRegionAnchor::Create();
        c->position_ = position_;
        c->name_ = name_;
        c->length_ = length_;
        *copy = static_cast<IBaseAnchor*>(c.Detach());
        return S_OK;
    }
};

class CLoopAnchor final : public CComObject<CLoopAnchor, RegionImpl<ILoopAnchor>> {
public:
    HRESULT GetTypeId(CLSID* type) override
    {
        if (!type) return E_POINTER;
        *type = CLSID_LoopAnchor;
        return S_OK;
    }
    HRESULT Clone(IBaseAnchor** copy) override
    {
        if (!copy) return E_POINTER;
        auto c = CLoopAnchor::Create();
        c->position_ = position_;
        c->name_ = name_;
        c->length_ = length_;
        c->loopCount_ = loopCount_;
        c->loopType_ = loopType_;
        *copy = static_cast<IBaseAnchor*>(c.Detach());
        return S_OK;
    }
    HRESULT GetLoopCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = loopCount_;
        return S_OK;
    }
    HRESULT SetLoopCount(LONG count) override
    {
        if (count < 0) return E_INVALIDARG;
        loopCount_ = count;
        return S_OK;
    }

    HRESULT GetLoopType(LONG* type) override
    {
        if (!type) return E_POINTER;
        *type = loopType_;
        return S_OK;
    }
    HRESULT SetLoopType(LONG type) override
    {
        if (type < 0 || type > 2) return E_INVALIDARG;
        loopType_ = type;
        return S_OK;
    }

private:
    LONG loopCount_ = 1;
    LONG loopType_ = 0;
};

} // namespace

CComPtr<IBaseAnchor> CreateAnchor(REFCLSID type)
{
    if (type == CLSID_LabelAnchor) return CComPtr<IBaseAnchor>(CLabelAnchor::Create().Get());
    if (type == CLSID_RegionAnchor) return CComPtr<IBaseAnchor>(CRegionAnchor::Create().Get());
    if (type == CLSID_LoopAnchor) return CComPtr<IBaseAnchor>(CLoopAnchor::Create().Get());
    return nullptr;
}

} // namespace sv::engine
