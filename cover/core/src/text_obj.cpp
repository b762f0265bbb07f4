/*
 * Holds a text box's string, colour, alignment and font, and moves them through an archive. The
 * storing and loading branches must keep the same fields, order and widths, or every later value
 * is read from the wrong place.
 */
#include "cover/text_obj.h"
#include "framework/archive.h"

SV_IMPLEMENT_SERIAL(CTextObj, CBaseObject, 1, true)

CTextObj::CTextObj(const CoverRect& bounds) : CBaseObject(kObjectText, bounds)
{
    m_lf.lfHeight = 12;
    m_lf.SetFaceName("Arial");
}

void CTextObj::Serialize(CArchive& ar)
{
    CBaseObject::Serialize(ar);
    CoverFont& lf = m_lf;
    if (ar.IsStoring()) {
        ar << m_strText << static_cast<DWORD>(m_clrText) << m_nAlign;
        ar << lf.lfHeight << lf.lfWidth << lf.lfEscapement << lf.lfOrientation << lf.lfWeight;
        ar << lf.lfItalic << lf.lfUnderline << lf.lfStrikeOut << lf.lfCharSet << lf.lfOutPrecision
           << lf.lfClipPrecision << lf.lfQuality << lf.lfPitchAndFamily;
        // The whole fixed-size array is written, including units after the terminator, so loading
        // needs no length.
        for (char16_t unit : lf.lfFaceName)
            ar << static_cast<WORD>(unit);
    } else {
        ar >> m_strText >> m_clrText >> m_nAlign;
        ar >> lf.lfHeight >> lf.lfWidth >> lf.lfEscapement >> lf.lfOrientation >> lf.lfWeight;
        ar >> lf.lfItalic >> lf.lfUnderline >> lf.lfStrikeOut >> lf.lfCharSet >> lf.lfOutPrecision >>
            lf.lfClipPrecision >> lf.lfQuality >> lf.lfPitchAndFamily;
        for (char16_t& unit : lf.lfFaceName) {
            // Each unit is read through a WORD because it was stored as one.
            WORD w = 0;
            ar >> w;
            unit = static_cast<char16_t>(w);
        }
        // A name that fills all 32 units would have no end for whoever reads it.
        lf.lfFaceName[CoverFont::kFaceNameUnits - 1] = u'\0';
    }
}
