#pragma once
// The format converter job (CLSID_FormatConverter): turns one stream into
// another sample rate, channel count and resolution on its way from a
// producer to a consumer, without holding the stream anywhere.
//
// The object is at once a sink (IAudioSink: what the producer writes), a
// source (IAudioSource: what an export filter reads) and the job that runs
// both ends (ICoreTask). A file conversion:
//
//   importFilter->Open(path, converter as IAudioSink);
//   converter->SetSampleFormat(DITHER_SHAPE, 16);
//   converter->InitFromFilter(importFilter, exportFilter, 48000, 2);
//   exportFilter->Open(target, converter as IAudioSource);
//   converter as ICoreTask -> Start / poll / GetResult / Abort
//
// Start runs the import filter's job (or, after InitFromSource, the
// converter's own reading of the source) and the export filter's job at
// once; the frames pass through a queue of at most 512 Ki frames (a few
// seconds), so a conversion costs neither memory nor disk in proportion to
// its length.
// When the target is a plain sink (a temporary storage, a device) instead of
// an export filter, converted frames are written into it as they come
// (SetFormat, Begin, Write..., End) and there is no export job.
//
// The source the export filter reads has exactly GetLength frames: the
// producer's stated length converted to the output rate (ceil(L * out / in)).
// A producer that delivers fewer frames is padded with silence, one that
// delivers more is cut there, so an export that trusts the length never
// reads past the end.
//
// Progress is the fraction of output frames delivered. Abort stops both
// ends and waits for their jobs; the export filter then discards its file.
// GetResult is S_OK only when the producer ended its stream and the export
// (when there is one) completed; otherwise the first failure of either
// (E_ABORT after an abort).
//
// Effects may run inside the conversion (IFormatConverterEffects): each
// converted block passes through them, at the output's rate and channels,
// before it is rounded to the output's resolution; at the end of the stream
// their held-back samples are flushed through the effects after them. This
// saves a pass through a store, but only for effects that give back as many
// frames as they were given (tails included): the stated length is computed
// before the stream, and a stream that comes out longer is cut there.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/types.h"

struct IFormatConverter : IUnknown {
    static constexpr IID iid = IID_IFormatConverter;

    // Resolution of the output (8, 16, 24: values rounded to that integer
    // grid with the dither mode of engine/temp_storage.h; 32: floats as
    // they come, the default). E_INVALIDARG for other values; E_UNEXPECTED
    // once started.
    virtual HRESULT SetSampleFormat(LONG ditherMode, SHORT bitsPerSample) = 0;
    // importFilter: an opened import filter (IImportFilter, IAudioFormat,
    // ICoreTask) whose sink is this converter. target: an export filter
    // (IExportFilter with ICoreTask; open it on this converter's source
    // after this call) or a sink (IAudioSink). sampleRate 1..512000,
    // channels 1..8 of the output. E_POINTER, E_NOINTERFACE, E_INVALIDARG;
    // E_UNEXPECTED once started or initialised.
    virtual HRESULT InitFromFilter(IUnknown* importFilter, IUnknown* target, LONG sampleRate, SHORT channels) = 0;
    // The same with an IAudioSource as the producer, read from its first
    // frame to its end by the converter's own job.
    virtual HRESULT InitFromSource(IUnknown* source, IUnknown* target, LONG sampleRate, SHORT channels) = 0;
};

// The effects of a conversion (see above), on the same object.
struct IFormatConverterEffects : IUnknown {
    static constexpr IID iid = MakeGuid("{5C0E7A31-9B42-4D6E-8F19-2A6B3C7D4E85}");

    // Appends an effect (IAudioTransform), held until the converter goes.
    // The caller gives it its section (SetSection) beforehand; the converter
    // gives it the output format and resets it when the stream begins.
    // E_POINTER, E_NOINTERFACE; E_UNEXPECTED once started.
    virtual HRESULT AddTransform(IUnknown* transform) = 0;
};
