/*
 * Lists the PortAudio devices and runs blocking float streams on them. A SoundDevice from the list
 * goes to Open, which returns a stream already running, and Write or Read then blocks until the
 * device has taken or delivered the frames. One lock covers starting, listing, opening and
 * closing; Write and Read work without it, so a waiting stream does not hold up the others. The
 * stream's owner must therefore not let Close run during a Write or Read.
 */
#include "sound_system.h"

#include <portaudio.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace devices {
namespace {

std::mutex& SoundLock()
{
    static std::mutex lock;
    return lock;
}

// The sound library prints every failed probe of a missing card to the
// console; the reasons that matter reach the user through our own status texts.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

// Starts the sound system once. Caller holds SoundLock.
bool EnsureStarted()
{
    // A failed start is remembered, so later calls fail at once without probing again.
    static int state = 0; // 0 not tried, 1 running, -1 failed
    if (state == 0) {
        // Never launch a sound server as a side effect of listing devices.
        setenv("JACK_NO_START_SERVER", "1", 0);
        snd_lib_error_set_handler(QuietAlsa);
        jack_set_error_function(QuietJack);
        jack_set_info_function(QuietJack);
        state = Pa_Initialize() == paNoError ? 1 : -1;
    }
    return state == 1;
}

} // namespace

std::vector<SoundDevice> ListSoundDevices(bool input)
{
    std::lock_guard guard(SoundLock());
    std::vector<SoundDevice> list;
    if (!EnsureStarted()) return list;
    const int count = Pa_GetDeviceCount();
    // On an error the count is negative, so the loop does not run and the list stays empty.
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        const int channels = input ? info->maxInputChannels : info->maxOutputChannels;
        if (channels <= 0) continue;
        SoundDevice device;
        // PortAudio's own index, which Open needs; it can differ from the place in this list after
        // devices are skipped or moved.
        device.index = i;
        device.maxChannels = channels;
        device.name = info->name ? info->name : "?";
        if (const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi); api && api->name)
            device.name += std::string(" (") + api->name + ")";
        list.push_back(std::move(device));
    }
    // The system's default device comes first, so that index 0 (the
    // program's default choice) plays where the desktop plays, typically
    // through the sound server rather than straight to a card it holds.
    const PaDeviceIndex preferred = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    auto it = std::find_if(list.begin(), list.end(), [&](const SoundDevice& d) { return d.index == preferred; });
    // The others keep their order: with 2 preferred, 0 1 2 3 becomes 2 0 1 3. With no default
    // device nothing matches and the list stays as it is.
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
    return list;
}

CSoundStream::~CSoundStream() { Close(false); }

std::unique_ptr<CSoundStream> CSoundStream::Open(const SoundDevice& device, bool input, LONG sampleRate,
                                                 SHORT channels, LONG latencyMs, std::string* error)
{
    std::lock_guard guard(SoundLock());
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<CSoundStream>();
    };
    if (!EnsureStarted()) return fail("the sound system could not be started");
    const PaDeviceInfo* info = device.index >= 0 && device.index < Pa_GetDeviceCount()
                                   ? Pa_GetDeviceInfo(device.index)
                                   : nullptr;
    if (!info) return fail("the device no longer exists");
    const int maxChannels = input ? info->maxInputChannels : info->maxOutputChannels;
    if (maxChannels <= 0) return fail("the device has no channels in this direction");

    PaStreamParameters params{};
    params.device = device.index;
    // The device may have fewer channels than asked for; Write and Read bridge the difference
    // through m_scratch.
    params.channelCount = std::min<int>(channels, maxChannels);
    params.sampleFormat = paFloat32;
    const double defaultLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    // PortAudio wants seconds, so 200 ms becomes 0.2, but never less than the device's own
    // low-latency default.
    params.suggestedLatency = std::max(defaultLatency, latencyMs / 1000.0);

    PaStream* stream = nullptr;
    // One direction only, the other gets null. Without a callback the stream is used through the
    // blocking read and write calls.
    PaError e = Pa_OpenStream(&stream, input ? &params : nullptr, input ? nullptr : &params, sampleRate,
                              paFramesPerBufferUnspecified, paClipOff, nullptr, nullptr);
    if (e != paNoError) return fail(Pa_GetErrorText(e));
    e = Pa_StartStream(stream);
    if (e != paNoError) {
        // No CSoundStream owns the stream yet, so it has to be closed here.
        Pa_CloseStream(stream);
        return fail(Pa_GetErrorText(e));
    }
    std::unique_ptr<CSoundStream> s(new CSoundStream());
    s->m_stream = stream;
    s->m_channels = channels;
    s->m_deviceChannels = static_cast<SHORT>(params.channelCount);
    return s;
}

bool CSoundStream::Write(const float* frames, LONG count)
{
    // Nothing to write is a success on an open stream and a failure on a closed one.
    if (!m_stream || count <= 0) return m_stream != nullptr;
    const float* data = frames;
    if (m_deviceChannels != m_channels) {
        // Fewer device channels: the first ones are kept.
        m_scratch.resize(static_cast<size_t>(count) * m_deviceChannels);
        for (LONG f = 0; f < count; ++f)
            for (SHORT c = 0; c < m_deviceChannels; ++c)
                m_scratch[static_cast<size_t>(f) * m_deviceChannels + c] = frames[static_cast<size_t>(f) * m_channels + c];
        data = m_scratch.data();
    }
    const PaError e = Pa_WriteStream(m_stream, data, static_cast<unsigned long>(count));
    // An underflow means a gap was heard before these frames, but the stream goes on, so it is no
    // failure.
    return e == paNoError || e == paOutputUnderflowed;
}

bool CSoundStream::Read(float* frames, LONG count)
{
    if (!m_stream || count <= 0) return m_stream != nullptr;
    float* target = frames;
    if (m_deviceChannels != m_channels) {
        m_scratch.resize(static_cast<size_t>(count) * m_deviceChannels);
        target = m_scratch.data();
    }
    const PaError e = Pa_ReadStream(m_stream, target, static_cast<unsigned long>(count));
    // With a mono device and two channels asked, c is 0 and then 1, both are limited to 0, and
    // left and right get the same sample.
    if (target != frames) {
        // A device with fewer channels than asked: the missing channels
        // repeat the device's last one.
        for (LONG f = 0; f < count; ++f)
            for (SHORT c = 0; c < m_channels; ++c)
                frames[static_cast<size_t>(f) * m_channels + c] =
                    m_scratch[static_cast<size_t>(f) * m_deviceChannels + std::min<SHORT>(c, m_deviceChannels - 1)];
    }
    // An overflow means that input was lost before this read; the stream still works, so the
    // caller may go on.
    return e == paNoError || e == paInputOverflowed;
}

// Calling it again does nothing, as m_stream is null by then. Draining waits until the device has
// played what it holds, and the lock is kept that long, so listing and opening wait too; otherwise
// the remainder is dropped.
void CSoundStream::Close(bool drain)
{
    if (!m_stream) return;
    std::lock_guard guard(SoundLock());
    if (drain) Pa_StopStream(m_stream);
    else Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
    m_stream = nullptr;
}

} // namespace devices
