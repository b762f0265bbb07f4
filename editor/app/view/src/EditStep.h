#pragma once
// One edit step on the document's audio, opened with undo under a name from
// the string table and closed on every path. A step whose undo snapshot
// could not be kept is not open: the command then changes nothing.
#include "appview/WaveViewDocument.h"
#include "resources/string_table.h"
#include "win32/types.h"

class CEditStep {
public:
    CEditStep(CWaveViewDocument* doc, IAudioData* audio, UINT nameId)
        : m_pDoc(doc), m_pAudio(audio), m_bOpen(doc && audio && doc->BeginViewEdit(audio, LoadResString(nameId)))
    {
    }
    ~CEditStep()
    {
        if (m_bOpen)
            m_pDoc->EndViewEdit(m_pAudio, m_bChanged);
    }
    CEditStep(const CEditStep&) = delete;
    CEditStep& operator=(const CEditStep&) = delete;
    bool IsOpen() const { return m_bOpen; }
    // The edit failed: the step goes away with nothing changed.
    void Discard() { m_bChanged = false; }

private:
    CWaveViewDocument* m_pDoc;
    IAudioData* m_pAudio;
    bool m_bOpen;
    bool m_bChanged = true;
};
