#include "anchor_objects.h"

#include <utility>

#include "com/out_value.h"

namespace sv::engine {

namespace {

// What a marker of any kind holds; a kind uses the fields its interface
// reaches (a label has no length, only a loop counts its repeats).
struct AnchorFields {
    LONGLONG position = 0;
    std::u16string name;
    LONGLONG length = 0;
    LONG loopCount = 1;
    LONG loopType = 0;
};

// IBaseAnchor of every marker kind: Derived names its kind in kType, and a
// clone is a new object of that kind with the same fields.
template <class Derived, class I>
class AnchorImpl : public CComObject<Derived, I> {
public:
    HRESULT GetPosition(LONGLONG* frame) override { return ReturnOut(frame, f_.position); }
    HRESULT SetPosition(LONGLONG frame) override
    {
        if (frame < 0) return E_INVALIDARG;
        f_.position = frame;
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = SysAllocString(std::u16string_view(f_.name));
        return S_OK;
    }
    HRESULT SetName(BSTR name) override
    {
        f_.name = std::u16string(BstrView(name));
        return S_OK;
    }
    HRESULT GetTypeId(CLSID* type) override { return ReturnOut(type, Derived::kType); }
    HRESULT Clone(IBaseAnchor** copy) override
    {
        if (!copy) return E_POINTER;
        auto c = Derived::Create();
        c->f_ = f_;
        *copy = static_cast<IBaseAnchor*>(c.Detach());
        return S_OK;
    }

protected:
    AnchorFields f_;
};

// A marker that spans frames: a region or a loop.
template <class Derived, class I>
class RegionImpl : public AnchorImpl<Derived, I> {
public:
    HRESULT GetLength(LONGLONG* frames) override { return ReturnOut(frames, this->f_.length); }
    HRESULT SetLength(LONGLONG frames) override
    {
        if (frames < 0) return E_INVALIDARG;
        this->f_.length = frames;
        return S_OK;
    }
};

class CLabelAnchor final : public AnchorImpl<CLabelAnchor, ILabelAnchor> {
public:
    static constexpr CLSID kType = CLSID_LabelAnchor;
};

class CRegionAnchor final : public RegionImpl<CRegionAnchor, IRegionAnchor> {
public:
    static constexpr CLSID kType = CLSID_RegionAnchor;
};

class CLoopAnchor final : public RegionImpl<CLoopAnchor, ILoopAnchor> {
public:
    static constexpr CLSID kType = CLSID_LoopAnchor;

    HRESULT GetLoopCount(LONG* count) override { return ReturnOut(count, f_.loopCount); }
    HRESULT SetLoopCount(LONG count) override
    {
        if (count < 0) return E_INVALIDARG;
        f_.loopCount = count;
        return S_OK;
    }
    HRESULT GetLoopType(LONG* type) override { return ReturnOut(type, f_.loopType); }
    HRESULT SetLoopType(LONG type) override
    {
        if (type < 0 || type > 2) return E_INVALIDARG;
        f_.loopType = type;
        return S_OK;
    }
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
