// The recording mixer over ALSA's simple mixer API.
#include <alsa/asoundlib.h>

#include <cstdlib>

#include "mixer/mixer_backend.h"

namespace sv::mixer {

namespace {

// ALSA prints its own complaints to stderr unless told otherwise; a machine
// without a card is an ordinary case here.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// ALSA tells elements of the same name apart by an index. Index 0 is left out, so two "Capture"
// elements read "Capture" and "Capture 1".
std::string ElementName(snd_mixer_elem_t* elem)
{
    std::string name = snd_mixer_selem_get_name(elem);
    const unsigned index = snd_mixer_selem_get_index(elem);
    if (index > 0)
        name += " " + std::to_string(index);
    return name;
}

// Open sorts the card's elements once into lines and multiplexer items, and the other methods work
// on those lists. The element pointers belong to m_handle and are valid only until it is closed.
class CAlsaMixer final : public IMixerBackend {
public:
    ~CAlsaMixer() override
    {
        if (m_handle)
            snd_mixer_close(m_handle);
    }

    bool Open(const std::string& cardName)
    {
        if (snd_mixer_open(&m_handle, 0) < 0) {
            // Null tells the destructor that there is nothing to close. On the later failures the
            // handle stays set, and the destructor closes it.
            m_handle = nullptr;
            return false;
        }
        if (snd_mixer_attach(m_handle, cardName.c_str()) < 0 || snd_mixer_selem_register(m_handle, nullptr, nullptr) < 0
            || snd_mixer_load(m_handle) < 0)
            return false;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_handle); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e))
                continue;
            // An enumerated capture element chooses a source and is never a line. Only the first
            // one found is used; the rest are passed over.
            if (snd_mixer_selem_is_enumerated(e) && snd_mixer_selem_is_enum_capture(e)) {
                if (!m_enumMux)
                    m_enumMux = e;
                continue;
            }
            // These two tests are independent: an element with an exclusive switch is a
            // multiplexer item and can also be a line.
            if (snd_mixer_selem_has_capture_switch_exclusive(e))
                m_exclusive.push_back(e);
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                m_lines.push_back(e);
        }
        // A card that offers playback elements only counts as a failure.
        return !m_lines.empty() || m_enumMux || !m_exclusive.empty();
    }

    int GetLineCount() override { return static_cast<int>(m_lines.size()); }

    bool GetLineName(int line, std::string& name) override
    {
        snd_mixer_elem_t* e = Line(line);
        if (!e)
            return false;
        name = ElementName(e);
        return true;
    }

    bool GetVolumeRange(int line, long& minimum, long& maximum) override
    {
        snd_mixer_elem_t* e = Line(line);
        if (!e || !snd_mixer_selem_has_capture_volume(e))
            return false;
        long lo = 0, hi = 0;
        if (snd_mixer_selem_get_capture_volume_range(e, &lo, &hi) < 0)
            return false;
        minimum = lo;
        maximum = hi;
        return true;
    }

    bool GetVolume(int line, long& value) override
    {
        snd_mixer_elem_t* e = Line(line);
        if (!e || !snd_mixer_selem_has_capture_volume(e))
            return false;
        // ALSA answers from cached values; handling pending events first brings in changes made by
        // other programs.
        snd_mixer_handle_events(m_handle);
        long v = 0;
        // The front left channel stands for the whole line, which fits SetVolume setting all
        // channels alike.
        if (snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
            return false;
        value = v;
        return true;
    }

    // The value is passed on without clamping, so callers should keep it within the limits from
    // GetVolumeRange.
    bool SetVolume(int line, long value) override
    {
        snd_mixer_elem_t* e = Line(line);
        return e && snd_mixer_selem_has_capture_volume(e) && snd_mixer_selem_set_capture_volume_all(e, value) >= 0;
    }

    // The enumerated element takes precedence, and exclusive switches count only without one. An
    // ALSA error code is folded into -1.
    int GetMuxItemCount() override
    {
        if (m_enumMux) {
            const int n = snd_mixer_selem_get_enum_items(m_enumMux);
            return n < 0 ? -1 : n;
        }
        return m_exclusive.empty() ? -1 : static_cast<int>(m_exclusive.size());
    }

    bool GetMuxItemName(int item, std::string& name) override
    {
        // Without a multiplexer the count is -1, so this test turns down every item.
        if (item < 0 || item >= GetMuxItemCount())
            return false;
        if (m_enumMux) {
            char text[128] = {};
            // One byte less than the buffer is offered, so the last zero always ends the text.
            if (snd_mixer_selem_get_enum_item_name(m_enumMux, static_cast<unsigned>(item), sizeof text - 1, text) < 0)
                return false;
            name = text;
            return true;
        }
        name = ElementName(m_exclusive[static_cast<std::size_t>(item)]);
        return true;
    }

    bool GetMuxValues(std::vector<bool>& values) override
    {
        const int n = GetMuxItemCount();
        if (n < 0)
            return false;
        snd_mixer_handle_events(m_handle);
        // Flags are gathered in a local vector, so values stays unchanged when a later read fails.
        std::vector<bool> out(static_cast<std::size_t>(n), false);
        if (m_enumMux) {
            unsigned selected = 0;
            if (snd_mixer_selem_get_enum_item(m_enumMux, SND_MIXER_SCHN_FRONT_LEFT, &selected) < 0)
                return false;
            // A selection beyond the item count leaves all flags false.
            if (selected < out.size())
                out[selected] = true;
        } else {
            for (std::size_t i = 0; i < m_exclusive.size(); ++i) {
                int on = 0;
                if (snd_mixer_selem_get_capture_switch(m_exclusive[i], SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                    return false;
                out[i] = on != 0;
            }
        }
        values = std::move(out);
        return true;
    }

    // Needs exactly one flag per item. With an enumeration, {false, true, true} selects item 1 and
    // ignores item 2. With switches, {true, false, false} first turns off items 1 and 2, then
    // turns on item 0. A failure midway returns false but leaves the changes already made.
    bool SetMuxValues(const std::vector<bool>& values) override
    {
        const int n = GetMuxItemCount();
        if (n < 0 || values.size() != static_cast<std::size_t>(n))
            return false;
        if (m_enumMux) {
            // An enumeration selects one item: the first one set.
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (!values[i])
                    continue;
                // The item is set channel by channel, and channels the element lacks are skipped.
                for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
                    const auto channel = static_cast<snd_mixer_selem_channel_id_t>(ch);
                    if (snd_mixer_selem_has_capture_channel(m_enumMux, channel)
                        && snd_mixer_selem_set_enum_item(m_enumMux, channel, static_cast<unsigned>(i)) < 0)
                        return false;
                }
                return true;
            }
            // An enumeration cannot select nothing, so a list without a set flag is refused.
            return false;
        }
        // Switch the others off first, so an exclusive group never holds two.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i] == (pass == 1) && snd_mixer_selem_set_capture_switch_all(m_exclusive[i], values[i] ? 1 : 0) < 0)
                    return false;
        return true;
    }

private:
    // Checks the sign before the cast to an unsigned type, so a negative line gives null like one
    // past the end.
    snd_mixer_elem_t* Line(int line) const
    {
        return line >= 0 && static_cast<std::size_t>(line) < m_lines.size() ? m_lines[static_cast<std::size_t>(line)]
                                                                            : nullptr;
    }

    snd_mixer_t* m_handle = nullptr;
    std::vector<snd_mixer_elem_t*> m_lines;
    // Null means the exclusive switches, if there are any, act as the multiplexer.
    snd_mixer_elem_t* m_enumMux = nullptr;
    std::vector<snd_mixer_elem_t*> m_exclusive;
};

} // namespace

// Reads the digits after the first "hw:": "USB (hw:1,0)" gives 1, and "hw:PCH" gives -1 because no
// digit follows.
int AlsaCardOfDevice(const std::string& deviceName)
{
    const std::size_t at = deviceName.find("hw:");
    if (at == std::string::npos)
        return -1;
    std::size_t end = at + 3;
    while (end < deviceName.size() && deviceName[end] >= '0' && deviceName[end] <= '9')
        ++end;
    // The length includes the three characters of "hw:", so at most three digits pass: "hw:123"
    // has length 6 and is taken, "hw:1234" has 7 and is refused. This also keeps atoi far from
    // overflow.
    if (end == at + 3 || end - at > 6)
        return -1;
    return std::atoi(deviceName.substr(at + 3, end - at - 3).c_str());
}

std::unique_ptr<IMixerBackend> OpenAlsaMixer(const std::string& deviceName)
{
    // The handler applies to the whole process, not just this mixer, and is set before Open so
    // that a missing card prints nothing.
    snd_lib_error_set_handler(QuietAlsaErrors);
    const int card = AlsaCardOfDevice(deviceName);
    const std::string name = card >= 0 ? "hw:" + std::to_string(card) : "default";
    auto mixer = std::make_unique<CAlsaMixer>();
    if (!mixer->Open(name))
        return nullptr;
    return mixer;
}

} // namespace sv::mixer
