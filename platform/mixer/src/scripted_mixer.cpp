/*
 * Answers mixer calls from in-memory lists: lines for the volume controls, muxItems and muxValues
 * for the mux. A bad index, an absent control or a raised failVolume or failMux makes a call
 * return false with its output argument and the stored state untouched. A setter that succeeds
 * changes what its getter answers next and appends a text to calls, which thus keeps the order of
 * changes across both setters.
 */
#include "mixer/mixer_backend.h"

namespace sv::mixer {

namespace {
bool Valid(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }
} // namespace

int CScriptedMixer::GetLineCount() { return static_cast<int>(lines.size()); }

bool CScriptedMixer::GetLineName(int line, std::string& name)
{
    if (!Valid(line, lines.size()))
        return false;
    name = lines[static_cast<std::size_t>(line)].name;
    return true;
}

bool CScriptedMixer::GetVolumeRange(int line, long& minimum, long& maximum)
{
    if (failVolume || !Valid(line, lines.size()) || !lines[static_cast<std::size_t>(line)].hasVolume)
        return false;
    minimum = lines[static_cast<std::size_t>(line)].minimum;
    maximum = lines[static_cast<std::size_t>(line)].maximum;
    return true;
}

bool CScriptedMixer::GetVolume(int line, long& value)
{
    if (failVolume || !Valid(line, lines.size()) || !lines[static_cast<std::size_t>(line)].hasVolume)
        return false;
    value = lines[static_cast<std::size_t>(line)].value;
    return true;
}

bool CScriptedMixer::SetVolume(int line, long value)
{
    if (failVolume || !Valid(line, lines.size()) || !lines[static_cast<std::size_t>(line)].hasVolume)
        return false;
    // Stored as given, without clamping to minimum and maximum.
    lines[static_cast<std::size_t>(line)].value = value;
    calls.push_back("SetVolume " + std::to_string(line) + " " + std::to_string(value));
    return true;
}

// -1 means no mux at all, 0 a mux without items; failMux plays no part here.
int CScriptedMixer::GetMuxItemCount() { return hasMux ? static_cast<int>(muxItems.size()) : -1; }

bool CScriptedMixer::GetMuxItemName(int item, std::string& name)
{
    if (!hasMux || failMux || !Valid(item, muxItems.size()))
        return false;
    name = muxItems[static_cast<std::size_t>(item)];
    return true;
}

bool CScriptedMixer::GetMuxValues(std::vector<bool>& values)
{
    if (!hasMux || failMux)
        return false;
    values = muxValues;
    // One value per item, whatever was stored: three items with only {true} stored give true,
    // false, false.
    values.resize(muxItems.size(), false);
    return true;
}

bool CScriptedMixer::SetMuxValues(const std::vector<bool>& values)
{
    if (!hasMux || failMux || values.size() != muxItems.size())
        return false;
    muxValues = values;
    std::string call = "SetMux";
    for (bool v : values)
        call += v ? " 1" : " 0";
    calls.push_back(call);
    return true;
}

} // namespace sv::mixer
