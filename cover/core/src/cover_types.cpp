// Face names of the font record.
#include <algorithm>

#include "cover/cover_types.h"
#include "win32/bstr.h"

void CoverFont::SetFaceName(std::string_view utf8)
{
    std::u16string name = Utf8ToUtf16(utf8);
    std::size_t n = std::min(name.size(), kFaceNameUnits - 1);
    // Do not split a surrogate pair at the cut.
    if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00)
        --n;
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), u'\0');
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), lfFaceName);
}

std::string CoverFont::GetFaceName() const
{
    std::size_t n = 0;
    while (n < kFaceNameUnits && lfFaceName[n] != u'\0')
        ++n;
    return Utf16ToUtf8(std::u16string_view(lfFaceName, n));
}
