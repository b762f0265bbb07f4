#include "cdproject/CDProjectFile.h"


#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include <tinyxml.h>

#include "Utf8Text.h"
#include "common/XmlTextCheck.h"
#include "win32/safe_save.h"
#include "win32/whole_file.h"

namespace {

// A number as the file keeps it: leading blanks, an optional sign, digits up
// to the first other character; none gives 0. Negative values mean nothing
// for lengths and positions and read as 0; values past 32 bits saturate.
std::int32_t ReadCount(const char* text)
{
    if (!text)
        return 0;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX)
            value = std::int64_t(INT32_MAX) + 1; // keeps growing bounded
    }
    if (negative)
        return 0;
    return value > INT32_MAX ? INT32_MAX : std::int32_t(value);
}

void ReadTrack(const TiXmlElement* element, CCDTrack& track)
{
    if (const TiXmlElement* source = element->FirstChildElement("source")) {
        track.m_nLength = ReadCount(source->Attribute("length"));
        const char* path = source->Attribute("filepath");
        track.m_strSource = path ? ToValidUtf8(path) : std::string();
        track.m_nPause = ReadCount(source->Attribute("pauselength"));
    }
    if (const TiXmlElement* text = element->FirstChildElement("cdtext"))
        track.m_cdText.ReadXml(text);
    int used = 0;
    if (const TiXmlElement* list = element->FirstChildElement("indexlist")) {
        for (const TiXmlElement* index = list->FirstChildElement("index"); index && used < kMaxTrackIndexes;
             index = index->NextSiblingElement()) {
            std::int32_t position = ReadCount(index->Attribute("position"));
            // Positions must rise and stay inside the track's audio.
            if (position > track.m_nLength || (used > 0 && position <= track.m_indexes[size_t(used - 1)]))
                continue;
            track.m_indexes[size_t(used++)] = position;
        }
    }
    track.m_indexes[size_t(used)] = -1;
}

} // namespace

std::string BuildCDProjectXml(const CCDTextInfo& disc, const std::vector<CCDTrack>& tracks)
{
    TiXmlDocument xml;
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("cdproject");
    xml.LinkEndChild(root);
    root->LinkEndChild(disc.WriteXml());
    auto* list = new TiXmlElement("tracklist");
    root->LinkEndChild(list);
    for (const CCDTrack& track : tracks) {
        auto* element = new TiXmlElement("track");
        list->LinkEndChild(element);
        element->LinkEndChild(track.m_cdText.WriteXml());
        if (track.m_indexes[0] != -1) {
            auto* indexes = new TiXmlElement("indexlist");
            element->LinkEndChild(indexes);
            for (int i = 0; i < track.GetIndexCount(); ++i) {
                auto* index = new TiXmlElement("index");
                index->SetAttribute("position", track.m_indexes[size_t(i)]);
                indexes->LinkEndChild(index);
            }
        }
        auto* source = new TiXmlElement("source");
        source->SetAttribute("filepath", track.m_strSource.c_str());
        source->SetAttribute("length", track.m_nLength);
        source->SetAttribute("pauselength", track.m_nPause);
        element->LinkEndChild(source);
    }
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    xml.Accept(&printer);
    return printer.Str();
}

bool ReadCDProjectXml(const char* data, std::size_t size, CCDProjectContents& contents)
{
    // The parser wants a terminated string; a zero byte inside ends the text.
    // It also steps over a multibyte sequence by its lead byte alone, so a
    // lead byte at the end would take it past the terminator: it is given
    // well-formed UTF-8 only.
    // The parser descends once per nested element: a file nested deeper than
    // any project can be is refused before it could exhaust the stack. The
    // check sees what the parser sees, the text up to a zero byte.
    const std::string text = ToValidUtf8(std::string_view(data, size));
    if (sv::CheckXmlText(std::string_view(text.c_str())) != sv::XmlTextProblem::None)
        return false;
    TiXmlDocument xml;
    xml.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml.Error())
        return false;
    const TiXmlElement* root = xml.FirstChildElement("cdproject");
    if (!root)
        return false;
    CCDProjectContents read;
    read.cdText = contents.cdText;
    read.cdText.ReadXml(root->FirstChildElement("cdtext"));
    if (const TiXmlElement* list = root->FirstChildElement("tracklist")) {
        for (const TiXmlElement* element = list->FirstChildElement("track"); element;
             element = element->NextSiblingElement()) {
            CCDTrack track;
            ReadTrack(element, track);
            read.tracks.push_back(std::move(track));
        }
    }
    contents = std::move(read);
    return true;
}

bool ReadWholeTextFile(const std::string& path, std::string& text, std::string& error)
{
    return ReadWholeFile(path, kMaxCDProjectFileBytes, text, error);
}

bool ReplaceFileContents(const std::string& path, const std::string& text, std::string& error)
{
    return SaveFileReplacing(path, text.data(), text.size(), error);
}

FileRenamer SetFileRenamer(FileRenamer renamer)
{
    return SetSaveRenamer(std::move(renamer));
}
