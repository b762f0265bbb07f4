/*
 * Plays an import filter from the values in a FakeFile, with no file read. Open keeps the sink,
 * and Start then sends it the format and all samples in one go, so the job is over when Start
 * returns. How the job ended is told afterwards through GetResult and GetDescription, while tags,
 * tempo and markers are answered from the same description.
 */
#include "fake_filter.h"

#include "com/com.h"
#include "doc_fixture.h"

namespace doctest {

CFakeImportFilter::CFakeImportFilter(FakeFile file) : m_file(std::move(file))
{
    // The engine classes must be registered by now, which DocTest does once per suite. The labels
    // go into this object as real anchors.
    CoCreateInstance(CLSID_AudioData, m_pMarkers);
    for (const auto& label : m_file.labels)
        AddLabel(m_pMarkers, label.name, label.position);
}

HRESULT CFakeImportFilter::Open(BSTR, IUnknown* sink)
{
    // A null sink is allowed: the filter can then still be asked for its format, length and tags.
    if (sink)
        sink->QueryInterface(IID_IAudioSink, m_pSink.AsVoidOut());
    return S_OK;
}

HRESULT CFakeImportFilter::GetLength(LONGLONG* frames)
{
    *frames = static_cast<LONGLONG>(m_file.samples.size() / static_cast<std::size_t>(m_file.channels));
    return S_OK;
}

HRESULT CFakeImportFilter::GetFormat(LONG* rate, SHORT* channels, SHORT* bits)
{
    if (rate) *rate = m_file.rate;
    if (channels) *channels = m_file.channels;
    if (bits) *bits = m_file.bits;
    return S_OK;
}

HRESULT CFakeImportFilter::Start()
{
    // Set before the sink is checked, so GetResult reports jobResult instead of S_FALSE even after
    // a run without a sink.
    m_bRan = true;
    if (!m_pSink)
        return S_OK;
    m_pSink->SetFormat(m_file.rate, m_file.channels);
    m_pSink->Begin();
    // A job meant to fail delivers no samples, yet the sink still gets its Begin and End as a
    // pair.
    if (SUCCEEDED(m_file.jobResult) && !m_file.samples.empty()) {
        // One element per sample value, channels interleaved: 100 stereo frames make a block of
        // 200 floats.
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(m_file.samples.size()));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::copy(m_file.samples.begin(), m_file.samples.end(), static_cast<float*>(data));
        SafeArrayUnaccessData(block);
        m_pSink->Write(block);
        SafeArrayDestroy(block);
    }
    m_pSink->End();
    // S_OK even when the job is meant to fail; the failure is reported by GetResult alone.
    return S_OK;
}

HRESULT CFakeImportFilter::GetDescription(BSTR* text)
{
    *text = SysAllocString(SUCCEEDED(m_file.jobResult) ? std::string("Opening") : m_file.failureText);
    return S_OK;
}

HRESULT CFakeImportFilter::GetMetaData(BSTR* title, BSTR* artist, BSTR* album, BSTR* year, BSTR* genre)
{
    *title = SysAllocString(m_file.title);
    *artist = SysAllocString(m_file.artist);
    *album = SysAllocString(m_file.album);
    *year = SysAllocString(m_file.year);
    *genre = SysAllocString(m_file.genre);
    return S_OK;
}

HRESULT CFakeImportFilter::HasTempoInfo(VARIANT_BOOL* has)
{
    *has = m_file.hasTempo ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CFakeImportFilter::GetTempoInfo(SHORT* key, SHORT* meterBeats, SHORT* meterUnit, LONG* beats, float* tempo)
{
    if (key) *key = m_file.key;
    if (meterBeats) *meterBeats = m_file.meterBeats;
    if (meterUnit) *meterUnit = m_file.meterUnit;
    if (beats) *beats = m_file.beats;
    if (tempo) *tempo = m_file.tempo;
    return S_OK;
}

HRESULT CFakeImportFilter::QueryExtraInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    // Hands out the marker object's own interface, so callers reach the anchors added in the
    // constructor.
    if (riid == IID_IAnchorCollection && m_pMarkers)
        return m_pMarkers->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

} // namespace doctest
