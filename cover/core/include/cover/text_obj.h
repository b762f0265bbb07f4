#pragma once
#include <string>

#include "cover/base_object.h"

// A text box. The text may hold placeholders such as "<disctitle>" that the
// document expands when the text is drawn.
class CTextObj : public CBaseObject {
    SV_DECLARE_SERIAL(CTextObj)
public:
    CTextObj() : CTextObj(CoverRect{}) {}
    // Empty black text, left aligned, 12 points Arial.
    explicit CTextObj(const CoverRect& bounds);

    std::string m_strText;   // UTF-8, lines separated by CR LF
    CoverColor m_clrText = 0;
    LONG m_nAlign = 0;       // 0 left, 1 centred, 2 right (bit 0 centre, bit 1 right)
    CoverFont m_lf;

    void Serialize(CArchive& ar) override;
};
