#pragma once
// The toolkit and the engine set up once for the CD project tests, with the
// event pump, folders and files of testsupport/engine_env.h, and small
// helpers to make audio files and audio objects.
#include <string>

#include <wx/string.h>

#include "com/unknown.h"
#include "engine/audio_data.h"
#include "testsupport/engine_env.h"

// A 16-bit WAV file of `frames` frames of a quiet tone, with tags when given.
inline bool WriteWav(const std::string& path, int rate, int channels, long frames, const std::string& title = {},
                     const std::string& artist = {})
{
    return WriteToneWav(path, rate, channels, frames, 3000.0, title, artist);
}
// An audio object of `frames` frames of a tone.
CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, LONGLONG frames);

class CDialog;

// The top-level dialog now shown with that caption, as its dialog object;
// null when there is none.
CDialog* ShownDialog(const wxString& caption);
