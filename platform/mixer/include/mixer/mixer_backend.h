#pragma once
// The input mixer of one recording device: its input lines with their
// volumes, and the multiplexer that chooses which line is recorded.
//
// Lines are numbered 0 .. GetLineCount() - 1 in the mixer's order; a line's
// volume is an integer on the line's own range. The multiplexer is a list of
// named items of which the selected ones are recorded; a mixer may have
// none. Every call answers false when the mixer refuses or has no such item;
// nothing is reported to the user. One backend belongs to one thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sv::mixer {

class IMixerBackend {
public:
    virtual ~IMixerBackend() = default;

    virtual int GetLineCount() = 0;
    virtual bool GetLineName(int line, std::string& name) = 0;
    // The range of the line's volume; false when it has no volume control.
    virtual bool GetVolumeRange(int line, long& minimum, long& maximum) = 0;
    virtual bool GetVolume(int line, long& value) = 0;
    virtual bool SetVolume(int line, long value) = 0;

    // Item count of the multiplexer; -1 when the mixer has none.
    virtual int GetMuxItemCount() = 0;
    virtual bool GetMuxItemName(int item, std::string& name) = 0;
    // One flag per item: true for the selected ones.
    virtual bool GetMuxValues(std::vector<bool>& values) = 0;
    virtual bool SetMuxValues(const std::vector<bool>& values) = 0;
};

// The ALSA simple mixer of the card that holds a recording device, given by
// the device's name as the sound system lists it: a name holding "(hw:N,"
// or "hw:N" (the card's number) opens card N, any other name the "default"
// mixer. The lines are the card's capture elements; the multiplexer is its
// enumerated capture-source element or, without one, its exclusive capture
// switches. Null when there is no such mixer (no card, a sound server
// without an ALSA mixer) or it has no capture element.
std::unique_ptr<IMixerBackend> OpenAlsaMixer(const std::string& deviceName);

// The ALSA card number a device name refers to, -1 when it names none.
int AlsaCardOfDevice(const std::string& deviceName);

// A mixer that answers from tables; for tests. Every failure flag makes the
// matching calls fail without changing anything.
class CScriptedMixer : public IMixerBackend {
public:
    struct Line {
        std::string name;
        bool hasVolume = true;
        long minimum = 0;
        long maximum = 65535;
        long value = 0;
    };
    std::vector<Line> lines;
    bool hasMux = true;
    std::vector<std::string> muxItems;
    std::vector<bool> muxValues;
    bool failVolume = false;
    bool failMux = false;
    // Calls made, in order ("SetVolume 1 32767", "SetMux 0 1 0").
    std::vector<std::string> calls;

    int GetLineCount() override;
    bool GetLineName(int line, std::string& name) override;
    bool GetVolumeRange(int line, long& minimum, long& maximum) override;
    bool GetVolume(int line, long& value) override;
    bool SetVolume(int line, long value) override;
    int GetMuxItemCount() override;
    bool GetMuxItemName(int item, std::string& name) override;
    bool GetMuxValues(std::vector<bool>& values) override;
    bool SetMuxValues(const std::vector<bool>& values) override;
};

} // namespace sv::mixer
