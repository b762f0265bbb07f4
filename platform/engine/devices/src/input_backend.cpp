/*
 * Supplies recorded frames from a sine, silence, a looping audio file or a sound system stream,
 * all behind the same Read. OpenInput picks the source by the entry's kind and gives null with an
 * error text when it cannot be opened. The virtual sources call their pacer first in Read, then
 * fill the caller's buffer and return true; the sound stream's own result is passed through. The
 * tone and file settings are read from the registry in a separate step and handed to OpenInput.
 */
#include "input_backend.h"

#include "enginefilters/engine_filters.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "realtime_pacer.h"
#include "sound_system.h"
#include "win32/registry.h"
#include "win32/whole_file.h"

namespace devices {
namespace {

// A sine at a fixed frequency, -6 dB, the same in every channel.
class CToneInput final : public CInputBackend {
public:
    // The step is the phase gained per frame, in radians: 1000 Hz at a rate of 44100 gives about
    // 0.1425, so one cycle takes 44.1 frames. The rate must be positive, as it is the divisor.
    CToneInput(LONG rate, SHORT channels, LONG frequencyHz)
        : m_channels(channels), m_step(2.0 * std::numbers::pi * frequencyHz / rate)
    {
        m_pacer.Start(rate);
    }
    bool Read(float* frames, LONG count) override
    {
        m_pacer.Advance(count);
        for (LONG f = 0; f < count; ++f) {
            const float x = static_cast<float>(0.5 * std::sin(m_phase));
            // Wrapping at one full turn keeps the phase small, so the sine loses no precision in a
            // long recording. The phase lives on between calls, so consecutive blocks join without
            // a jump.
            m_phase = std::fmod(m_phase + m_step, 2.0 * std::numbers::pi);
            for (SHORT c = 0; c < m_channels; ++c) *frames++ = x;
        }
        return true;
    }
    void Close() override {}

private:
    SHORT m_channels;
    double m_step;
    double m_phase = 0.0;
    CRealTimePacer m_pacer;
};

class CSilenceInput final : public CInputBackend {
public:
    CSilenceInput(LONG rate, SHORT channels) : m_channels(channels) { m_pacer.Start(rate); }
    bool Read(float* frames, LONG count) override
    {
        m_pacer.Advance(count);
        std::fill_n(frames, static_cast<size_t>(count) * m_channels, 0.0f);
        return true;
    }
    void Close() override {}

private:
    SHORT m_channels;
    CRealTimePacer m_pacer;
};

// An audio file played over and over, resampled (linear interpolation) to
// the device's rate; device channel c takes the file's channel c, or its last.
class CFileInput final : public CInputBackend {
public:
    static constexpr int kMaxFileRateHz = 768000;
    static constexpr int kMaxFileChannels = 256;

    // Checks the file in stages and returns null with *error set at the first that fails. The
    // private constructor relies on them: it needs at least one channel and a positive file rate.
    static std::unique_ptr<CFileInput> Open(const std::string& path, LONG rate, SHORT channels, std::string* error)
    {
        // A file whose chunks cannot be walked could hold the library's open for ever.
        if (!DecoderMayOpen(path)) {
            *error = "The input file \"" + path + "\" cannot be read";
            return nullptr;
        }
        SF_INFO info{};
        std::string why;
        const int fd = OpenRegularFileForReading(path, why);
        if (fd < 0) {
            *error = "The input file \"" + path + "\" cannot be read (" + why + ")";
            return nullptr;
        }
        // SF_TRUE hands the descriptor over to libsndfile, so sf_close closes it too and no
        // separate close is needed.
        SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
        if (!file) {
            *error = "The input file \"" + path + "\" cannot be read (" + sf_strerror(nullptr) + ")";
            return nullptr;
        }
        // An empty file would be read again for every frame played.
        if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
            sf_close(file);
            *error = "The input file \"" + path + "\" holds no audio";
            return nullptr;
        }
        // The file is resampled to the device's rate frame by frame: a rate
        // no audio has (a damaged header) would cost thousands of file
        // frames per recorded one.
        if (info.samplerate > kMaxFileRateHz || info.channels > kMaxFileChannels) {
            sf_close(file);
            *error = "The input file \"" + path + "\" has a sample rate or channel count no recording has";
            return nullptr;
        }
        return std::unique_ptr<CFileInput>(new CFileInput(file, info, rate, channels));
    }
    ~CFileInput() override { Close(); }

    // m_a and m_b are neighbouring file frames and m_t is the place between them, from 0 up to 1.
    // A 22050 Hz file on a 44100 Hz device has a step of 0.5: the output is a, then the midpoint
    // of a and b, then b once the pair has moved on.
    bool Read(float* frames, LONG count) override
    {
        m_pacer.Advance(count);
        const size_t fc = static_cast<size_t>(m_fileChannels);
        for (LONG f = 0; f < count; ++f) {
            for (SHORT c = 0; c < m_channels; ++c) {
                // fc - 1 cannot wrap around, because Open refuses a file without channels.
                const size_t k = std::min<size_t>(static_cast<size_t>(c), fc - 1);
                *frames++ = static_cast<float>(m_a[k] + (m_b[k] - m_a[k]) * m_t);
            }
            m_t += m_step;
            // A step above 1 passes several file frames: 96000 Hz into 44100 Hz moves about 2.18
            // per output frame, so the loop runs two or three times. The swap turns the old b into
            // the new a without a copy, and the freed buffer takes the next frame.
            while (m_t >= 1.0) {
                m_a.swap(m_b);
                NextFrame(m_b.data());
                m_t -= 1.0;
            }
        }
        return true;
    }
    void Close() override
    {
        // Clearing the handle makes a second Close, such as the destructor's after an explicit
        // one, do nothing.
        if (m_file) sf_close(m_file);
        m_file = nullptr;
    }

private:
    CFileInput(SNDFILE* file, const SF_INFO& info, LONG rate, SHORT channels)
        : m_file(file), m_fileChannels(info.channels), m_channels(channels),
          m_step(static_cast<double>(info.samplerate) / rate), m_a(static_cast<size_t>(info.channels)),
          m_b(static_cast<size_t>(info.channels))
    {
        m_pacer.Start(rate);
        // Read interpolates from its first frame, so both neighbours must be loaded here. A file
        // of a single frame ends up in both, by way of the rewind in NextFrame.
        NextFrame(m_a.data());
        NextFrame(m_b.data());
    }

    // The file's next frame, from the start again at its end; silence for an
    // empty or failing file.
    void NextFrame(float* out)
    {
        const size_t fc = static_cast<size_t>(m_fileChannels);
        // The buffer takes up to 4096 file frames and is refilled once all have been handed out. A
        // read of 0 frames leads to one rewind and one more read; trying just once keeps a failing
        // file from looping here. After a failure both counters are 0, so the next call tries the
        // file again.
        if (m_used == m_filled) {
            m_buffer.resize(4096 * fc);
            m_used = 0;
            m_filled = static_cast<size_t>(sf_readf_float(m_file, m_buffer.data(), 4096));
            if (m_filled == 0 && sf_seek(m_file, 0, SEEK_SET) == 0)
                m_filled = static_cast<size_t>(sf_readf_float(m_file, m_buffer.data(), 4096));
            if (m_filled == 0) {
                std::fill_n(out, fc, 0.0f);
                return;
            }
        }
        std::copy_n(m_buffer.data() + m_used * fc, fc, out);
        ++m_used;
    }

    SNDFILE* m_file;
    int m_fileChannels;
    SHORT m_channels;
    double m_step;
    double m_t = 0.0;
    std::vector<float> m_a, m_b, m_buffer;
    size_t m_used = 0, m_filled = 0;
    CRealTimePacer m_pacer;
};

class CSoundInput final : public CInputBackend {
public:
    explicit CSoundInput(std::unique_ptr<CSoundStream> stream) : m_stream(std::move(stream)) {}
    bool Read(float* frames, LONG count) override { return m_stream->Read(frames, count); }
    // The argument is the drain flag, as in CSoundOutput::Close; a recording has nothing left to
    // play out.
    void Close() override { m_stream->Close(false); }

private:
    std::unique_ptr<CSoundStream> m_stream;
};

} // namespace

std::string VirtualInputSettingsKey(const std::string& root) { return root + "\\Devices\\Virtual Input"; }

// Starts from the defaults, 1000 Hz and no file, and replaces only what the registry holds, so a
// missing key or value is not an error.
VirtualInputSettings ReadVirtualInputSettings(const std::string& root)
{
    VirtualInputSettings settings;
    HKEY key = nullptr;
    const std::string path = VirtualInputSettingsKey(root);
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return settings;
    DWORD type = 0, value = 0, size = sizeof(value);
    // A value of another type, or 0, leaves the default. The limit is applied while the value is
    // still unsigned, so 4294967295 becomes 384000 and not a negative LONG.
    if (RegQueryValueEx(key, "ToneFrequency", &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && value > 0)
        settings.toneFrequencyHz = static_cast<LONG>(std::min<DWORD>(value, 384000));
    std::string file;
    if (RegGetStringUtf8(key, "File", file) == ERROR_SUCCESS) settings.filePath = file;
    RegCloseKey(key);
    return settings;
}

// *error is written only when null is returned, and error itself must not be null. An entry of
// kind Null records silence, just as Silence does.
std::unique_ptr<CInputBackend> OpenInput(const DeviceEntry& entry, const VirtualInputSettings& settings,
                                         LONG sampleRate, SHORT channels, std::string* error)
{
    switch (entry.kind) {
    case DeviceEntry::Kind::Tone:
        return std::make_unique<CToneInput>(sampleRate, channels, settings.toneFrequencyHz);
    case DeviceEntry::Kind::Silence:
    case DeviceEntry::Kind::Null:
        return std::make_unique<CSilenceInput>(sampleRate, channels);
    case DeviceEntry::Kind::File:
        if (settings.filePath.empty()) {
            *error = "No input file is chosen for the virtual input";
            return nullptr;
        }
        return CFileInput::Open(settings.filePath, sampleRate, channels, error);
    case DeviceEntry::Kind::Sound: {
        std::string why;
        // The flag true asks for a recording stream, where OpenOutput passes false; 40 takes the
        // place of the latency in milliseconds that OpenOutput passes.
        if (auto stream = CSoundStream::Open(entry.sound, true, sampleRate, channels, 40, &why))
            return std::make_unique<CSoundInput>(std::move(stream));
        *error = entry.name + " cannot record (" + why + ")";
        return nullptr;
    }
    }
    *error = "Unknown input";
    return nullptr;
}

} // namespace devices
