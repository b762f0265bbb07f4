/*
 * Hands out stored pins, media types or filters through COM enumerators. The factory functions
 * move a list into a CListEnumerator, which owns that snapshot and a place in it, so later changes
 * to the source do not show. NextItems serves all three kinds.
 */
#include "enumerators.h"

#include <algorithm>
#include <type_traits>

namespace {

// Copies up to count items and moves the place past them. With three items, the place at 2 and
// count 2, it writes one item, sets fetched to 1 and returns S_FALSE.
template <class Item, class Out>
HRESULT NextItems(const std::vector<Item>& items, std::size_t& pos, ULONG count, Out* out, ULONG* fetched)
{
    if (!out) return E_POINTER;
    ULONG n = 0;
    while (n < count && pos < items.size()) {
        if constexpr (std::is_same_v<Item, AM_MEDIA_TYPE>) {
            out[n] = items[pos];
        } else {
            // Gives the caller a reference of its own for each interface pointer, to be released
            // by the caller.
            items[pos].CopyTo(&out[n]);
        }
        ++n;
        ++pos;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

// One enumerator over a list of items (pins, media types or filters):
// Next hands out copies, Skip and Reset move the place.
template <class Interface, class Item, class Out>
class CListEnumerator final : public CComObject<CListEnumerator<Interface, Item, Out>, Interface> {
public:
    explicit CListEnumerator(std::vector<Item> items) : m_items(std::move(items)) {}
    HRESULT Next(ULONG count, Out* out, ULONG* fetched) override { return NextItems(m_items, m_pos, count, out, fetched); }
    HRESULT Skip(ULONG count) override
    {
        m_pos = std::min(m_items.size(), m_pos + count);
        return m_pos < m_items.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override { m_pos = 0; return S_OK; }

private:
    std::vector<Item> m_items;
    std::size_t m_pos = 0;
};

using CEnumPins = CListEnumerator<IEnumPins, CComPtr<IPin>, IPin*>;
using CEnumMediaTypes = CListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, AM_MEDIA_TYPE>;
using CEnumFilters = CListEnumerator<IEnumFilters, CComPtr<IBaseFilter>, IBaseFilter*>;

} // namespace

// Detach passes the new object's reference to the caller, who must release it.
HRESULT CreatePinEnumerator(std::vector<CComPtr<IPin>> pins, IEnumPins** out)
{
    if (!out) return E_POINTER;
    *out = CEnumPins::Create(std::move(pins)).Detach();
    return S_OK;
}

HRESULT CreateMediaTypeEnumerator(std::vector<AM_MEDIA_TYPE> types, IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    *out = CEnumMediaTypes::Create(std::move(types)).Detach();
    return S_OK;
}

HRESULT CreateFilterEnumerator(std::vector<CComPtr<IBaseFilter>> filters, IEnumFilters** out)
{
    if (!out) return E_POINTER;
    *out = CEnumFilters::Create(std::move(filters)).Detach();
    return S_OK;
}
