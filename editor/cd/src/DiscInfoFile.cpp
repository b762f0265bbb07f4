/*
 * Builds an XML description of a disc and its tracks and writes it to a path. BuildDiscInfoXml
 * makes the tree in memory and prints it to a string, which WriteDiscInfoFile hands to
 * ReplaceFileContents together with the caller's error text.
 */
#include "cdproject/DiscInfoFile.h"

#include <tinyxml.h>

#include "appcore/TimeString.h"
#include "cdproject/CDProjectFile.h"

namespace {

TiXmlElement* TextElement(const char* name, const std::string& text)
{
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(text.c_str()));
    return element;
}

} // namespace

// The length counts samples at kCDSampleRate, the rate the minutes format is set up with.
std::string FormatPlayTime(std::int64_t samples)
{
    CTimeString ts;
    ts.SetParameters(CTimeString::ModeMinutes, kCDSampleRate, 1, 1);
    ts.Format(samples);
    return ts.GetText();
}

std::string BuildDiscInfoXml(const CCDTextInfo& disc, const std::vector<CCDTrack>& tracks)
{
    TiXmlDocument xml;
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("discinfo");
    // A linked child belongs to its parent, so the elements created below are freed together with
    // xml.
    xml.LinkEndChild(root);
    // Empty disc texts produce no field element, whereas title, artist and playtime elements are
    // written for each track even when a text is empty.
    auto field = [root](const char* name, const std::string& text) {
        if (text.empty())
            return;
        TiXmlElement* element = TextElement("field", text);
        element->SetAttribute("name", name);
        root->LinkEndChild(element);
    };
    field("disctitle", disc.m_strTitle);
    field("discartist", disc.m_strPerformer);
    auto* list = new TiXmlElement("tracklist");
    root->LinkEndChild(list);
    for (const CCDTrack& track : tracks) {
        auto* element = new TiXmlElement("track");
        list->LinkEndChild(element);
        element->LinkEndChild(TextElement("title", track.m_cdText.m_strTitle));
        element->LinkEndChild(TextElement("artist", track.m_cdText.m_strPerformer));
        element->LinkEndChild(TextElement("playtime", FormatPlayTime(track.m_nLength)));
    }
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    xml.Accept(&printer);
    return printer.Str();
}

bool WriteDiscInfoFile(const CCDTextInfo& disc, const std::vector<CCDTrack>& tracks, const std::string& path,
                       std::string& error)
{
    return ReplaceFileContents(path, BuildDiscInfoXml(disc, tracks), error);
}
