/*
 * Stores a track's title, artist and play time, and loads them in that order.
 */
#include "cover/track_info.h"
#include "framework/archive.h"

SV_IMPLEMENT_SERIAL(CTrackInfo, CObject, 1, true)

void CTrackInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_strTitle << m_strArtist << m_strPlayTime;
    else
        ar >> m_strTitle >> m_strArtist >> m_strPlayTime;
}
