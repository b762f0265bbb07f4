#pragma once
// What the document commands take from the program, replaceable so tests run
// without one: opening an engine audio object in a new editing window (the
// track splitting's "new window for each track"). Without an opener the
// command opens nothing and answers false.
#include <functional>

#include "com/unknown.h"
#include "framework/types.h"

using AudioObjectOpener = std::function<bool(IUnknown* audio, const wxString& title)>;
// Answers the previous opener; an empty function removes it.
AudioObjectOpener SetAudioObjectOpener(AudioObjectOpener opener);
bool OpenAudioObjectWindow(IUnknown* audio, const wxString& title);
