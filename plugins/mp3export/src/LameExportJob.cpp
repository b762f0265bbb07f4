/*
 * Encodes an audio source to MP3 through the encoder's entry points and commits the result to an
 * export target. RunLameExport reads float samples chunk by chunk into a safe array, turns them
 * into 16-bit PCM, has them encoded and writes the bytes that come back. Small owner types close
 * the stream, the reader and the array on early returns, so a failing step only has to return its
 * HRESULT.
 */
#include "mp3export/LameExportJob.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "win32/safearray.h"

namespace {

// An open encoder stream, closed when it goes out of scope.
class EncoderStream {
public:
    explicit EncoderStream(const CLameLibrary::EntryPoints& encoder) : m_encoder(encoder) {}
    ~EncoderStream() { Close(); }
    EncoderStream(const EncoderStream&) = delete;
    EncoderStream& operator=(const EncoderStream&) = delete;

    LameEncResult Open(const LameEncConfig& config, std::uint32_t& samplesPerChunk, std::uint32_t& bufferBytes)
    {
        return m_encoder.initStream(&config, &samplesPerChunk, &bufferBytes, &m_stream);
    }
    LameEncStream Handle() const { return m_stream; }
    void Close()
    {
        // The handle is zeroed before the call, so the explicit Close in RunLameExport and the one
        // in the destructor end the stream once.
        if (m_stream) m_encoder.closeStream(std::exchange(m_stream, LameEncStream{0}));
    }

private:
    const CLameLibrary::EntryPoints& m_encoder;
    LameEncStream m_stream = 0;
};

// A private reader of the source, closed when it goes out of scope.
class SourceReader {
public:
    explicit SourceReader(IAudioSource* source) : m_source(source) {}
    ~SourceReader()
    {
        if (m_open) m_source->CloseReader(m_reader);
    }
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    HRESULT Open()
    {
        const HRESULT hr = m_source->OpenReader(&m_reader);
        // Kept apart from m_reader, so the destructor closes a reader only after a successful
        // open, whatever its handle value.
        m_open = SUCCEEDED(hr);
        return hr;
    }
    AUDIOREADER Get() const { return m_reader; }

private:
    IAudioSource* m_source;
    AUDIOREADER m_reader = 0;
    bool m_open = false;
};

struct SafeArrayOwner {
    SAFEARRAY* array = nullptr;
    ~SafeArrayOwner() { SafeArrayDestroy(array); }
};

HRESULT WriteBytes(CExportTarget& target, const std::uint8_t* bytes, std::uint32_t count)
{
    return count ? target.Write({bytes, count}) : S_OK;
}

} // namespace

void ConvertFloatToInt16(std::span<const float> in, std::int16_t* out)
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The offset makes in-range values positive, so the truncating cast rounds to nearest: 0.0
        // gives 32768.5, then 32768, then 0. 1.0 gives 65535.5, is clamped to 65535 and ends as
        // 32767; -1.0 gives 1.5 and ends as -32767.
        float v = in[i] * 32767.0f + 32768.5f;
        // NaN would pass both clamps below unchanged and reach the integer cast, which is
        // undefined for it.
        if (v != v) v = 32768.5f; // NaN: silence
        if (v < 0.0f) v = 0.0f;
        if (v > 65535.0f) v = 65535.0f;
        out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(v) - 32768);
    }
}

LameEncConfig ConfigForSource(const LameEncConfig& settings, LONG sampleRate, SHORT channels)
{
    LameEncConfig config = settings;
    config.sampleRateHz = static_cast<std::uint32_t>(sampleRate);
    if (channels == 1)
        config.stereoMode = kLameEncMono;
    else if (config.stereoMode == kLameEncMono)
        config.stereoMode = kLameEncStereo; // mono means one input channel to the encoder
    return config;
}

HRESULT RunLameExport(LameExportJob& job, LameExportProgress& progress)
{
    LONG sampleRate = 0;
    SHORT channels = 0;
    if (HRESULT hr = job.source->GetFormat(&sampleRate, &channels); FAILED(hr)) return hr;
    if (sampleRate <= 0 || channels < 1 || channels > 2) return E_INVALIDARG;
    const LameEncConfig config = ConfigForSource(job.config, sampleRate, channels);

    EncoderStream stream(job.encoder);
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t bufferBytes = 0;
    if (stream.Open(config, samplesPerChunk, bufferBytes) != kLameEncOk) return E_FAIL;
    const auto channelCount = static_cast<std::uint32_t>(channels);
    // samplesPerChunk counts the samples of both channels together. A whole, nonzero number of
    // frames per chunk keeps the loop below moving and the channels aligned.
    if (samplesPerChunk < channelCount || samplesPerChunk % channelCount != 0 || bufferBytes == 0) return E_FAIL;

    SourceReader reader(job.source);
    if (HRESULT hr = reader.Open(); FAILED(hr)) return hr;

    std::vector<std::uint8_t> output;
    std::vector<std::int16_t> pcm;
    try {
        output.resize(bufferBytes);
        pcm.resize(samplesPerChunk);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    SafeArrayOwner block{SafeArrayCreateVector(VT_R4, 0, samplesPerChunk)};
    if (!block.array) return E_OUTOFMEMORY;

    const LONGLONG framesPerChunk = samplesPerChunk / channelCount;
    LONGLONG done = 0;
    // With 3000 stereo frames and 2304 samples per chunk, the requests are for 1152, 1152 and 696
    // frames. A short read advances done by what came, and the next round asks for more.
    while (!progress.abort.load(std::memory_order_relaxed) && done < job.lengthFrames) {
        const LONGLONG frames = std::min(framesPerChunk, job.lengthFrames - done);
        const SAFEARRAYBOUND bound{static_cast<ULONG>(frames * channelCount), 0};
        // Read shrinks the block to what it delivered; give it the full size each time.
        if (HRESULT hr = SafeArrayRedim(block.array, &bound); FAILED(hr)) return hr;
        if (HRESULT hr = job.source->Read(reader.Get(), block.array); FAILED(hr)) return hr;
        const auto got = static_cast<std::uint32_t>(SafeArrayGetTotalCount(block.array));
        if (got == 0 || got % channelCount != 0) return STG_E_READFAULT; // shorter than its length

        void* data = nullptr;
        if (HRESULT hr = SafeArrayAccessData(block.array, &data); FAILED(hr)) return hr;
        ConvertFloatToInt16({static_cast<const float*>(data), got}, pcm.data());
        SafeArrayUnaccessData(block.array);

        std::uint32_t written = 0;
        // A count above bufferBytes fails the export before WriteBytes could read past the end of
        // output.
        if (job.encoder.encodeChunk(stream.Handle(), got, pcm.data(), output.data(), &written) != kLameEncOk ||
            written > bufferBytes)
            return E_FAIL;
        if (HRESULT hr = WriteBytes(job.target, output.data(), written); FAILED(hr)) return hr;

        done += got / channelCount;
        progress.framesDone.store(done);
    }

    std::uint32_t written = 0;
    // Collects the bytes the encoder still holds, so it comes after the last chunk and before the
    // tag. An aborted run passes here too.
    if (job.encoder.deinitStream(stream.Handle(), output.data(), &written) != kLameEncOk || written > bufferBytes)
        return E_FAIL;
    if (HRESULT hr = WriteBytes(job.target, output.data(), written); FAILED(hr)) return hr;
    stream.Close();

    // An aborted export is not a finished file: the target keeps what it held.
    if (progress.abort.load()) return E_ABORT;

    const Id3v1Tag tag = BuildId3v1Tag(job.texts);
    // An ID3v1 tag sits at the very end of an MP3 file, so it follows the last encoder bytes. The
    // file is closed before the encoder gets its path for the VBR header, and Commit runs only
    // when all of that worked.
    if (HRESULT hr = job.target.Write(tag); FAILED(hr)) return hr;
    if (HRESULT hr = job.target.CloseFile(); FAILED(hr)) return hr;
    if (job.encoder.writeVbrHeader(job.target.TempPath().c_str()) != kLameEncOk) return STG_E_WRITEFAULT;
    return job.target.Commit();
}
