#pragma once
#include <string>

#include "framework/object.h"

// One track of the disc as the cover shows it.
class CTrackInfo : public CObject {
    SV_DECLARE_SERIAL(CTrackInfo)
public:
    CTrackInfo() = default;
    CTrackInfo(std::string title, std::string artist, std::string playTime)
        : m_strTitle(std::move(title)), m_strArtist(std::move(artist)), m_strPlayTime(std::move(playTime)) {}

    std::string m_strTitle;
    std::string m_strArtist;
    std::string m_strPlayTime;  // free text, e.g. "3m 05s:030"

    void Serialize(CArchive& ar) override;
};
