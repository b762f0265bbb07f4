// Disc information: the editor's hand-over file and the placeholders of texts.
//
// The file is UTF-8 XML:
//   <discinfo>
//     <field name="disctitle">...</field> ...
//     <tracklist><track><title/><artist/><playtime/></track> ...</tracklist>
//   </discinfo>
#include <tinyxml.h>

#include "common/XmlTextCheck.h"
#include "cover/cover_strings.h"
#include "cover/plakora_doc.h"
#include "safe_file.h"

namespace {

// A disc-information file lists one disc: a few kilobytes. Anything near
// this size is not one, and is not read into memory whole.
constexpr std::size_t kMaxDiscInfoBytes = 4u << 20;

std::string TextOf(const TiXmlElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

std::string ChildText(const TiXmlElement* parent, const char* name)
{
    return TextOf(parent->FirstChildElement(name));
}

} // namespace

BOOL CPlakoraDoc::ImportDiscInfo(const std::string& path)
{
    std::string error;
    std::optional<std::vector<BYTE>> bytes = ReadWholeFile(path, error, kMaxDiscInfoBytes);
    TiXmlDocument xml;
    bool checked = false;
    if (bytes) {
        std::string text(bytes->begin(), bytes->end());
        // Text the parser would read past, or nest deeper than it can recurse, is refused first.
        checked = sv::CheckXmlText(text) == sv::XmlTextProblem::None;
        if (checked)
            xml.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    if (!bytes || !checked || xml.Error() || !xml.RootElement()) {
        ReportError(FormatCoverString(IDS_BAD_DISC_INFO, path));
        return FALSE;
    }

    if (m_canvases.empty())
        OnNewDocument();

    if (const TiXmlElement* info = xml.FirstChildElement("discinfo")) {
        for (const TiXmlElement* field = info->FirstChildElement("field"); field;
             field = field->NextSiblingElement("field")) {
            if (const char* name = field->Attribute("name"))
                m_fields.SetAt(name, TextOf(field));
        }
        if (const TiXmlElement* list = info->FirstChildElement("tracklist")) {
            for (const TiXmlElement* track = list->FirstChildElement("track"); track;
                 track = track->NextSiblingElement()) {
                m_tracks.push_back(std::make_unique<CTrackInfo>(
                    ChildText(track, "title"), ChildText(track, "artist"), ChildText(track, "playtime")));
            }
        }
    }
    // The hand-over file is no cover: Save must ask for a name.
    SetPathName({});
    return TRUE;
}

std::string CPlakoraDoc::BuildTrackList(int kind) const
{
    std::string list;
    int position = 0;
    for (const auto& track : m_tracks) {
        ++position;
        switch (kind) {
        case 0: list += std::to_string(position) + "."; break;
        case 1: list += track->m_strTitle; break;
        case 2: list += track->m_strArtist; break;
        case 3: list += track->m_strPlayTime; break;
        default: break;
        }
        list += "\n";
    }
    return list;
}

std::string CPlakoraDoc::ExpandPlaceholders(const std::string& text)
{
    if (!m_tracks.empty()) {
        m_fields.SetAt("tracknumbers", BuildTrackList(0));
        m_fields.SetAt("tracktitles", BuildTrackList(1));
        m_fields.SetAt("trackartists", BuildTrackList(2));
        m_fields.SetAt("trackplaytimes", BuildTrackList(3));
    }
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    for (;;) {
        std::size_t open = text.find('<', p);
        if (open == std::string::npos) {
            out.append(text, p, std::string::npos);
            break;
        }
        out.append(text, p, open - p);
        std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        std::string name = text.substr(open + 1, close - open - 1);
        if (const std::string* value = m_fields.Lookup(name))
            out += *value;
        else
            out.append(text, open, close - open + 1);
        p = close + 1;
    }
    return out;
}
