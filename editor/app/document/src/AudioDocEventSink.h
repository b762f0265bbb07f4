#pragma once
// The document's sink for the events of its audio object. The document is
// not a COM object itself; this small one forwards FireStoreUndo to it until
// the document detaches it.
#include "appdoc/AudioDoc.h"
#include "engine/audio_data.h"

class CAudioDocEventSink final : public CComObject<CAudioDocEventSink, IAudioDataEvents> {
public:
    explicit CAudioDocEventSink(CAudioDoc* pDoc) : m_pDoc(pDoc) {}
    void Detach() { m_pDoc = nullptr; }

    HRESULT FireStoreUndo(BSTR name, IUnknown* data) override
    {
        if (m_pDoc)
            m_pDoc->OnStoreUndo(name, data);
        return S_OK;
    }

private:
    CAudioDoc* m_pDoc;
};
