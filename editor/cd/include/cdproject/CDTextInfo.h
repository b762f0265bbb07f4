#pragma once
// CCDTextInfo: the CD-Text strings of a whole disc or of one track, and the
// "cdtext" element that keeps them in a CD project file.
//
// Texts are UTF-8. A track uses title .. UPC/ISRC; disc ID, genre and MCN
// mean something in the disc record only, but every record keeps all ten.
#include <string>

class TiXmlElement;

class CCDTextInfo {
public:
    std::string m_strTitle;
    std::string m_strPerformer;
    std::string m_strSongwriter;
    std::string m_strComposer;
    std::string m_strArranger;
    std::string m_strMessage;
    std::string m_strUpcIsrc; // UPC/EAN of the disc, ISRC of a track
    std::string m_strDiscId;
    std::string m_strGenre; // genre as text
    std::string m_strMcn;   // media catalogue number

    friend bool operator==(const CCDTextInfo&, const CCDTextInfo&) = default;

    // A new element "cdtext" owned by the caller, with one attribute per
    // non-empty field in the order title, performer, songwriter, composer,
    // arranger, message, upc-isrc, discid, genre, mcn. A field of blanks is
    // not empty and is written.
    TiXmlElement* WriteXml() const;
    // Every attribute-backed field from `element`; a missing attribute
    // empties its field. A null element leaves the record as it is. Always
    // true. Files written before the composer was stored have no
    // "composer" attribute: the composer is then left as it was.
    bool ReadXml(const TiXmlElement* element);
};
