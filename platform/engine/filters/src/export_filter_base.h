#pragma once
// What the file export filters share around their own Write: opening a
// target for a source (the source's format read and checked, the
// all-or-nothing file created), the resolution, tags and markers handed in
// before the run, and the run that discards its file on a failure or a
// cancel and names the file in its message.
//
// Derived writes the file in Write (on the job's thread) and answers what
// differs by format: SupportsExtension, FormatText, and CheckFormat for a
// rate or channel count it cannot take. Extra are the
// interfaces of its own, listed between the tags and the markers.
#include <mutex>
#include <string>

#include "com/out_value.h"
#include "common/ExportFilter.h"
#include "engine/audio_stream.h"
#include "engine/core_task_base.h"
#include "enginefilters/engine_filters.h"
#include "enginefilters/filter_interfaces.h"
#include "export_file.h"
#include "file_tags.h"
#include "marker_list.h"

namespace sv::filters {

// How the save dialog lists a format.
struct ExportFormatText {
    const char* filterString; // "Wave Audio Files (*.wav)|*.wav|"
    const char* pattern;      // "*.wav"
    bool lossy;
};

template <class Derived, class... Extra>
class CExportFilterBase
    : public CCoreTaskBase<Derived, IExportFilter, IMetaDataWriter, Extra..., CMarkerCollection> {
public:
    // IExportFilter
    HRESULT Open(BSTR path, IUnknown* source) override
    {
        if (!source) return E_POINTER;
        std::lock_guard lock(mutex_);
        if (opened_) {
            // One file after another (regions saved to files): an export
            // that has ended leaves the filter ready for the next, same
            // settings.
            if (!this->Rearm()) return E_UNEXPECTED;
            file_.Discard();
            opened_ = false;
        }
        const std::string target = CExportFile::TargetOf(BstrToUtf8(path));
        if (target.empty()) return E_INVALIDARG;
        CComPtr<IAudioSource> audio;
        if (FAILED(source->QueryInterface(IID_IAudioSource, audio.AsVoidOut()))) return E_INVALIDARG;
        LONG rate = 0;
        SHORT channels = 0;
        HRESULT hr = audio->GetFormat(&rate, &channels);
        if (FAILED(hr)) return hr;
        if (rate <= 0 || channels <= 0) return E_INVALIDARG;
        // The format must take the source before anything is made.
        hr = CheckFormat(rate, channels);
        if (FAILED(hr)) return hr;
        hr = file_.Create(target);
        if (FAILED(hr)) return hr;
        source_ = audio;
        if (bits_ == 0) bits_ = DefaultExportBits(audio.Get());
        this->SetDescription("Saving " + target);
        opened_ = true;
        return S_OK;
    }
    HRESULT SetBitsPerSample(SHORT bits) override
    {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        bits_ = bits;
        return S_OK;
    }
    // No format has a settings dialog of its own: what there is to choose
    // is chosen in the save dialog and kept in the profile.
    HRESULT HasSettings(BSTR, VARIANT_BOOL* has) override
    {
        return ReturnOut(has, VARIANT_FALSE);
    }
    HRESULT ShowSettings(BSTR, void*) override { return E_NOTIMPL; }
    HRESULT GetFilterString(BSTR* description, BSTR* pattern) override
    {
        if (!description || !pattern) return E_POINTER;
        *description = SysAllocString(FormatText().filterString);
        *pattern = SysAllocString(FormatText().pattern);
        return S_OK;
    }
    HRESULT IsLossy(VARIANT_BOOL* lossy) override
    {
        return ReturnOut(lossy, FormatText().lossy ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT GetPriority(SHORT* priority) override
    {
        return ReturnOut(priority, 100);
    }
    // IMetaDataWriter
    HRESULT SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre) override
    {
        std::lock_guard lock(mutex_);
        tags_.title = BstrToUtf8(title);
        tags_.artist = BstrToUtf8(artist);
        tags_.album = BstrToUtf8(album);
        tags_.year = BstrToUtf8(year);
        tags_.genre = BstrToUtf8(genre);
        return S_OK;
    }

protected:
    HRESULT Run() final
    {
        HRESULT hr = Write();
        if (FAILED(hr) || this->IsAborting()) {
            file_.Discard();
            if (SUCCEEDED(hr)) hr = E_ABORT;
            this->SetDescription(std::string(EngineFilterErrorText(hr)) + " (" + file_.Target() + ")");
        }
        return hr;
    }
    // What Write starts from: the source's format and length; E_UNEXPECTED
    // before a successful Open, E_INVALIDARG for a format without frames.
    HRESULT SourceFormat(LONG& rateHz, SHORT& channels, LONGLONG& lengthFrames)
    {
        if (!opened_ || !file_.IsOpen()) return E_UNEXPECTED;
        HRESULT hr = source_->GetFormat(&rateHz, &channels);
        if (FAILED(hr)) return hr;
        if (rateHz <= 0 || channels <= 0) return E_INVALIDARG;
        lengthFrames = 0;
        source_->GetLength(&lengthFrames);
        return S_OK;
    }
    // Writes the whole file and commits it; on the job's thread.
    virtual HRESULT Write() = 0;
    virtual ExportFormatText FormatText() const = 0;
    // ENGINE_E_UNSUPPORTED for a format the file cannot hold.
    virtual HRESULT CheckFormat(LONG rateHz, SHORT channels) { return S_OK; }

    std::mutex mutex_; // guards the settings (bits_, tags_, what Derived adds)
    bool opened_ = false;
    CExportFile file_;
    CComPtr<IAudioSource> source_;
    SHORT bits_ = 0; // 0: the source's resolution
    FileTags tags_;
};

} // namespace sv::filters
