#pragma once
// CAudioMixer: the input lines of a recording device for the recording page.
// It lists the lines, selects the one that is recorded (the multiplexer)
// and reads and sets a line's volume as a fraction 0..1 of the line's own
// range. Over the platform's mixer backend (ALSA's simple mixer of the card
// that holds the device); a device without a mixer makes every call answer
// its failure value.
//
// User-interface thread only.
#include <functional>
#include <memory>

#include "framework/types.h"
#include "mixer/mixer_backend.h"

class CAudioMixer {
public:
    // Opens the mixer of recording device index `waveInDevice` of the
    // default input driver; null when it has none.
    using Opener = std::function<std::unique_ptr<sv::mixer::IMixerBackend>(UINT waveInDevice)>;
    // Replaces how mixers are opened (tests install scripted mixers); answers
    // the previous opener. An empty function restores the built-in one.
    static Opener SetOpener(Opener opener);

    // The mixer of device 0.
    CAudioMixer();
    virtual ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // Closes the held mixer and opens the one of that device; FALSE when it
    // has none.
    BOOL Open(UINT waveInDevice);
    bool IsOpen() const { return m_hMixer != nullptr; }

    // An identifier of line `source` (its number); -1 without a mixer or line.
    DWORD GetSourceLineID(int source);
    // Appends the name of every line in order; false without a mixer.
    bool GetSourceNames(CStringList& names);
    // (value - minimum) / (maximum - minimum) of the line's volume; false,
    // `volume` unchanged, without a volume control or when its range is
    // empty (minimum equals maximum).
    bool GetSourceVolume(float& volume, int source);
    // Sets minimum + volume x (maximum - minimum), truncated toward zero.
    bool SetSourceVolume(int source, float volume);
    // Name of multiplexer item `item`; empty without a multiplexer.
    CString GetMuxItemName(int item);
    // Name of the first selected multiplexer item; empty when none is or on
    // any failure.
    CString GetSelectedMuxItem();
    // Selects every item named exactly `name` (case-sensitive) and deselects
    // the others, in one call; false without a multiplexer.
    bool SelectMuxItem(const CString& name);

private:
    std::unique_ptr<sv::mixer::IMixerBackend> m_hMixer;
};
