/*
 * Stores CD text as attributes of a cdtext element and reads it back, both driven by kFields, so
 * the two directions use the same names. Empty texts are not written, and reading turns a missing
 * attribute back into an empty text, apart from the composer.
 */
#include "cdproject/CDTextInfo.h"

#include "Utf8Text.h"

#include <string_view>

#include <tinyxml.h>

namespace {

// Attribute names in file order. The composer follows the songwriter; it is
// the one field older files lack, so reading leaves it alone when absent.
struct Field {
    const char* name;
    std::string CCDTextInfo::*member;
};

constexpr Field kFields[] = {
    {"title", &CCDTextInfo::m_strTitle},       {"performer", &CCDTextInfo::m_strPerformer},
    {"songwriter", &CCDTextInfo::m_strSongwriter}, {"composer", &CCDTextInfo::m_strComposer},
    {"arranger", &CCDTextInfo::m_strArranger}, {"message", &CCDTextInfo::m_strMessage},
    {"upc-isrc", &CCDTextInfo::m_strUpcIsrc},  {"discid", &CCDTextInfo::m_strDiscId},
    {"genre", &CCDTextInfo::m_strGenre},       {"mcn", &CCDTextInfo::m_strMcn},
};

constexpr const char* kComposer = "composer";

} // namespace

// The caller owns the returned element, which is created even when there is no text to store.
TiXmlElement* CCDTextInfo::WriteXml() const
{
    auto* element = new TiXmlElement("cdtext");
    for (const Field& f : kFields)
        if (!(this->*f.member).empty())
            element->SetAttribute(f.name, (this->*f.member).c_str());
    return element;
}

bool CCDTextInfo::ReadXml(const TiXmlElement* element)
{
    // Without an element the texts stay as they are, and this still counts as success.
    if (!element)
        return true;
    for (const Field& f : kFields) {
        const char* value = element->Attribute(f.name);
        if (!value && f.name == std::string_view(kComposer))
            continue;
        this->*f.member = value ? ToValidUtf8(value) : std::string();
    }
    return true;
}
