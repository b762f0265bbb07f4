/*
 * Controls the display of one audio object and keeps its view, selection and cursor in model_.
 * Calls from the host, actions of the user and playback change the model and then go through
 * Changed, which refreshes the window and tells the observers; range changes are also sent to the
 * host as events, which need a window. Tick keeps the model in step with the outside: it compares
 * it with the audio, which its owner may edit, and follows the output device. Several host calls
 * run Tick first so that they act on the current length.
 */
#include "wave_display_ctrl.h"

#include <algorithm>

#include "com/com.h"
#include "com/out_value.h"
#include "control_window.h"
#include "event_args.h"

namespace sv::controls {

CWaveDisplayCtrl::~CWaveDisplayCtrl()
{
    if (playing_ && device_)
        device_->Stop();
}

void CWaveDisplayCtrl::OnWindowDestroyed()
{
    if (playing_ && device_)
        device_->Stop();
    playing_ = paused_ = false;
}

HRESULT CWaveDisplayCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    if (window_)
        return E_UNEXPECTED;
    if (!parent)
        return E_INVALIDARG;
    auto* w = new CWaveDisplayWindow(this, parent, id, rect);
    TieWindow(this, w, window_);
    return S_OK;
}

wxWindow* CWaveDisplayCtrl::GetControlWindow() { return window_; }

void CWaveDisplayCtrl::Fire(int dispid, std::vector<CComVariant> args)
{
    // Without a window events are dropped; the model changes all the same.
    if (window_)
        FireControlEvent(window_, dispid, std::move(args));
}

void CWaveDisplayCtrl::FireReplaced(int dispid, FrameRange before)
{
    std::vector<CComVariant> args;
    PushPosition(args, before.start);
    PushPosition(args, before.end);
    Fire(dispid, std::move(args));
}

HRESULT CWaveDisplayCtrl::HostMoveEdge(const FrameRange& (WaveModel::*range)() const,
                                       void (WaveModel::*move)(std::int64_t), std::int64_t frame)
{
    Tick();
    // Copied by value, because the getter returns a reference and the move may change the range
    // behind it. An edge that ends up where it was sends no event.
    FrameRange before = (model_.*range)();
    (model_.*move)(frame);
    if (before == (model_.*range)())
        return S_OK;
    if (range == &WaveModel::Selection)
        FireSelectionChanged();
    else
        FireViewChanged();
    Changed();
    return S_OK;
}

static HRESULT ReturnRange(const FrameRange& range, LONGLONG* start, LONGLONG* end)
{
    if (!start || !end)
        return E_POINTER;
    *start = range.start;
    *end = range.end;
    return S_OK;
}

void CWaveDisplayCtrl::FireSelectionChanged()
{
    std::vector<CComVariant> args;
    PushPosition(args, model_.Selection().start);
    PushPosition(args, model_.Selection().end);
    Fire(WDE_SELECTION_CHANGED, std::move(args));
}

void CWaveDisplayCtrl::FireViewChanged()
{
    std::vector<CComVariant> args;
    PushPosition(args, model_.View().start);
    PushPosition(args, model_.View().end);
    Fire(WDE_VIEW_CHANGED, std::move(args));
}

void CWaveDisplayCtrl::Changed()
{
    if (auto* w = static_cast<CWaveDisplayWindow*>(window_)) {
        w->UpdateScrollBar();
        w->Refresh(false);
    }
    // Copy: an observer may unlink itself while being told.
    auto observers = observers_;
    for (auto& o : observers)
        o.second();
}

void CWaveDisplayCtrl::AddObserver(const void* key, std::function<void()> onChange)
{
    // One callback per key: adding again replaces the old one. The key is compared and not
    // dereferenced.
    RemoveObserver(key);
    observers_.emplace_back(key, std::move(onChange));
}

void CWaveDisplayCtrl::RemoveObserver(const void* key)
{
    std::erase_if(observers_, [key](const auto& o) { return o.first == key; });
}

void CWaveDisplayCtrl::ReadFormat()
{
    // Cleared first, so audio without IAudioFormat, or with a failing GetFormat, counts as 0
    // channels at rate 0.
    channels_ = 0;
    rate_ = 0;
    if (auto format = data_.As<IAudioFormat>()) {
        SHORT ch = 0;
        LONG rate = 0;
        if (SUCCEEDED(format->GetFormat(&rate, &ch, nullptr))) {
            channels_ = std::max<int>(0, ch);
            rate_ = rate;
        }
    }
}

static std::int64_t LengthOf(IAudioData* data)
{
    LONGLONG n = 0;
    if (auto src = CComPtr<IAudioData>(data).As<IAudioSource>())
        src->GetLength(&n);
    return n;
}

HRESULT CWaveDisplayCtrl::SetData(IUnknown* data)
{
    CComPtr<IAudioData> audio;
    if (data) {
        if (FAILED(data->QueryInterface(IAudioData::iid, audio.AsVoidOut())))
            return E_NOINTERFACE;
    }
    // A refused object has returned by now, leaving playback and the old audio alone. Playback
    // stops before data_ is replaced because it belongs to the old audio, and the format is read
    // before the mask is rebuilt for the new channels.
    StopPlayback(true);
    data_ = audio;
    ReadFormat();
    model_.Reset(data_ ? LengthOf(data_) : 0);
    mask_ = AllChannels();
    FireViewChanged();
    FireSelectionChanged();
    Changed();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::GetData(IUnknown** data)
{
    if (!data)
        return E_POINTER;
    *data = data_ ? static_cast<IUnknown*>(data_.Get()) : nullptr;
    // The caller gets a reference of its own and must release it.
    if (*data)
        (*data)->AddRef();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::Refresh()
{
    Tick();
    Changed();
    return S_OK;
}

// Asks the audio and not the model, so the answer can differ from model_.Length() until the next
// Tick.
HRESULT CWaveDisplayCtrl::GetLength(LONGLONG* length)
{
    if (!length)
        return E_POINTER;
    // The content may have changed since the last look.
    *length = data_ ? LengthOf(data_) : 0;
    return S_OK;
}

HRESULT CWaveDisplayCtrl::GetCursor(LONGLONG* cursor)
{
    return ReturnOut(cursor, model_.Cursor());
}

HRESULT CWaveDisplayCtrl::SetCursor(LONGLONG cursor)
{
    Tick();
    model_.SetCursor(cursor);
    // The device gets the position the model holds after the move, not the raw argument, so the
    // two agree.
    if (playing_ && device_)
        device_->SetPosition(model_.Cursor());
    Changed();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::GetChannelMask(LONG* mask)
{
    return ReturnOut(mask, static_cast<LONG>(mask_));
}

HRESULT CWaveDisplayCtrl::SetChannelMask(LONG mask)
{
    // Bits beyond the channels are kept out; an empty mask is allowed (the
    // editor can clear the last channel) and shows no channel selected.
    mask_ = static_cast<std::uint32_t>(mask) & AllChannels();
    Changed();
    return S_OK;
}

void CWaveDisplayCtrl::UserZoom(bool in, std::int64_t anchor)
{
    FrameRange before = model_.View();
    bool changed = in ? model_.ZoomIn(anchor) : model_.ZoomOut(anchor);
    if (!changed)
        return;
    // The old range goes out before the new one, so a host that handles both events sees them in
    // that order.
    FireReplaced(WDE_VIEW_REPLACED, before);
    FireViewChanged();
    Changed();
}

HRESULT CWaveDisplayCtrl::ZoomIn()
{
    Tick();
    UserZoom(true, model_.ZoomAnchor());
    return S_OK;
}

HRESULT CWaveDisplayCtrl::ZoomOut()
{
    Tick();
    UserZoom(false, model_.ZoomAnchor());
    return S_OK;
}

// before comes from the caller, not the model, so a view already moved in small steps can be
// compared with where it began. If it ended there, nothing is sent.
void CWaveDisplayCtrl::UserSetView(FrameRange before, std::int64_t a, std::int64_t b)
{
    model_.SetView(a, b);
    if (model_.View() == before)
        return;
    FireReplaced(WDE_VIEW_REPLACED, before);
    FireViewChanged();
    Changed();
}

void CWaveDisplayCtrl::UserScroll(std::int64_t delta)
{
    if (model_.Scroll(delta)) {
        FireViewChanged();
        Changed();
    }
}

void CWaveDisplayCtrl::UserSetSelection(FrameRange before, std::int64_t a, std::int64_t b, std::uint32_t mask)
{
    model_.SetSelection(a, b);
    mask_ = mask & AllChannels();
    // The selection event below goes out even for an unchanged range, because the channel mask may
    // have changed; the replaced event is kept for a range that differs.
    if (!(model_.Selection() == before)) {
        FireReplaced(WDE_SELECTION_REPLACED, before);
    }
    FireSelectionChanged();
    Changed();
}

HRESULT CWaveDisplayCtrl::SetAllowChannelSelection(LONG allow)
{
    allowChannels_ = allow != 0;
    return S_OK;
}

HRESULT CWaveDisplayCtrl::SetEnableDragAndDrop(LONG enable)
{
    dragDrop_ = enable != 0;
    return S_OK;
}

HRESULT CWaveDisplayCtrl::GetSelectionStart(LONGLONG* start)
{
    return ReturnOut(start, model_.Selection().start);
}

HRESULT CWaveDisplayCtrl::GetSelectionEnd(LONGLONG* end)
{
    return ReturnOut(end, model_.Selection().end);
}

HRESULT CWaveDisplayCtrl::SetSelectionStart(LONGLONG start)
{
    return HostMoveEdge(&WaveModel::Selection, &WaveModel::SetSelectionStart, start);
}

HRESULT CWaveDisplayCtrl::SetSelectionEnd(LONGLONG end)
{
    return HostMoveEdge(&WaveModel::Selection, &WaveModel::SetSelectionEnd, end);
}

HRESULT CWaveDisplayCtrl::GetViewStart(LONGLONG* start)
{
    return ReturnOut(start, model_.View().start);
}

HRESULT CWaveDisplayCtrl::GetViewEnd(LONGLONG* end)
{
    return ReturnOut(end, model_.View().end);
}

HRESULT CWaveDisplayCtrl::SetViewStart(LONGLONG start)
{
    return HostMoveEdge(&WaveModel::View, &WaveModel::SetViewStart, start);
}

HRESULT CWaveDisplayCtrl::SetViewEnd(LONGLONG end)
{
    return HostMoveEdge(&WaveModel::View, &WaveModel::SetViewEnd, end);
}

HRESULT CWaveDisplayCtrl::GetMode(LONG* mode)
{
    return ReturnOut(mode, mode_);
}

HRESULT CWaveDisplayCtrl::SetMode(LONG mode)
{
    if (mode != WDM_SELECT && mode != WDM_ZOOM)
        return E_INVALIDARG;
    mode_ = mode;
    if (window_)
        window_->SetCursor(wxCursor(mode_ == WDM_ZOOM ? wxCURSOR_MAGNIFIER : (scrubbing_ ? wxCURSOR_HAND : wxCURSOR_IBEAM)));
    return S_OK;
}

HRESULT CWaveDisplayCtrl::GetScrubbing(VARIANT_BOOL* on)
{
    return ReturnOut(on, scrubbing_ ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CWaveDisplayCtrl::SetScrubbing(VARIANT_BOOL on)
{
    scrubbing_ = on != VARIANT_FALSE;
    // The mode stays as it is; the call picks the mouse pointer again for the new scrubbing state.
    return SetMode(mode_);
}

HRESULT CWaveDisplayCtrl::GetVerticalZoom(LONG* percent)
{
    return ReturnOut(percent, vzoom_);
}

HRESULT CWaveDisplayCtrl::SetVerticalZoom(LONG percent)
{
    vzoom_ = std::clamp<LONG>(percent, 1, 100000);
    Changed();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::SetGridLineCount(LONG count)
{
    grid_ = std::clamp<LONG>(count, 0, 100);
    Changed();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::SetPlayFromCursor(LONG on)
{
    playFromCursor_ = on != 0;
    return S_OK;
}

HRESULT CWaveDisplayCtrl::SetOutputDevice(IUnknown* device)
{
    CComPtr<IAudioOutputDevice> d;
    if (device && FAILED(device->QueryInterface(IAudioOutputDevice::iid, d.AsVoidOut())))
        return E_NOINTERFACE;
    // Stopped while device_ still names the old device, which could not be reached from here
    // afterwards.
    StopPlayback(true);
    device_ = d;
    return S_OK;
}

HRESULT CWaveDisplayCtrl::Play(LONG range, LONG loop)
{
    if (!data_ || !device_)
        return E_UNEXPECTED;
    Tick();
    std::int64_t length = model_.Length();
    std::int64_t start = 0, end = length;
    const FrameRange sel = model_.Selection();
    const std::int64_t cursor = model_.Cursor();
    if (range) {
        start = sel.start;
        // An empty selection plays from its position to the end of the audio. With length 48000,
        // selection 1000 to 5000 and playFromCursor_ on, cursor 3000 gives 3000 to 5000, while
        // cursor 9000 lies outside and leaves 1000 to 5000.
        end = sel.Length() > 0 ? sel.end : length;
        if (playFromCursor_ && cursor > start && cursor < end)
            start = cursor;
    } else if (playFromCursor_ && cursor < length) {
        start = cursor;
    }
    // Reached with empty audio, or with an empty selection at the very end.
    if (end <= start)
        return E_INVALIDARG;
    HRESULT hr = device_->Play(data_, start, end, loop ? 1 : 0);
    if (FAILED(hr))
        return hr;
    playing_ = true;
    paused_ = false;
    // Kept so that Tick can put the cursor back here when playback runs out.
    playStart_ = start;
    model_.SetCursor(start);
    if (auto* w = static_cast<CWaveDisplayWindow*>(window_))
        w->StartTimer(30);
    Changed();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::Pause()
{
    if (!playing_ || !device_)
        return S_FALSE;
    if (paused_)
        return S_OK;
    device_->Pause();
    LONGLONG pos = 0;
    if (SUCCEEDED(device_->GetPosition(&pos)))
        model_.SetCursor(pos);
    // playing_ stays true while paused, so StopPlayback still stops the device.
    paused_ = true;
    Changed();
    return S_OK;
}

void CWaveDisplayCtrl::StopPlayback(bool keepCursor)
{
    if (!playing_)
        return;
    if (device_) {
        // The position is read before Stop, while playback still has one. With keepCursor false
        // the cursor stays where it was last set.
        LONGLONG pos = 0;
        if (keepCursor && SUCCEEDED(device_->GetPosition(&pos)))
            model_.SetCursor(pos);
        device_->Stop();
    }
    playing_ = paused_ = false;
}

HRESULT CWaveDisplayCtrl::Stop()
{
    StopPlayback(true);
    Changed();
    return S_OK;
}

HRESULT CWaveDisplayCtrl::IsPlaying(VARIANT_BOOL* playing)
{
    if (!playing)
        return E_POINTER;
    // The end of playback is noticed in Tick, so without this call the answer could be out of
    // date.
    Tick();
    *playing = PlayingNow() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

void CWaveDisplayCtrl::Scrub(std::int64_t frame)
{
    if (!data_ || !device_ || rate_ <= 0)
        return;
    // A fifteenth of a second, cut at the end of the audio: rate 48000 gives 3200 frames, so frame
    // 46000 of 48000 plays to 48000. Rates under 15 still give one frame.
    std::int64_t end = std::min(model_.Length(), frame + std::max<std::int64_t>(1, rate_ / 15));
    if (end <= frame)
        return;
    if (SUCCEEDED(device_->Play(data_, frame, end, 0))) {
        playing_ = true;
        paused_ = false;
        playStart_ = frame;
    }
}

void CWaveDisplayCtrl::Tick()
{
    // The content may have been edited by its owner.
    if (data_) {
        std::int64_t length = LengthOf(data_);
        int channelsBefore = channels_;
        LONG rateBefore = rate_;
        ReadFormat();
        if (length != model_.Length() || channels_ != channelsBefore || rate_ != rateBefore) {
            // Copied before the model is updated, to tell below which of the two ranges moved.
            FrameRange view = model_.View();
            FrameRange sel = model_.Selection();
            // A rate conversion keeps what the user looks at at the same
            // time; any other change keeps the frame numbers.
            if (rate_ != rateBefore && rateBefore > 0 && rate_ > 0 && length != model_.Length())
                model_.Resample(length, rateBefore, rate_);
            else
                model_.SetLength(length);
            if (channels_ != channelsBefore)
                mask_ = AllChannels();
            // The model, channels_ and rate_ hold the new values before any event goes out, so a
            // host that calls back into Tick from its handler finds nothing changed and the calls
            // don't nest without end.
            Fire(WDE_CONTENT_CHANGED);
            if (!(view == model_.View()))
                FireViewChanged();
            if (!(sel == model_.Selection()))
                FireSelectionChanged();
            Changed();
        }
    }
    if (!playing_ || !device_)
        return;
    VARIANT_BOOL busy = VARIANT_FALSE;
    // busy starts as VARIANT_FALSE, so if the call fails and leaves it alone, playback counts as
    // finished.
    device_->IsBusy(&busy);
    if (!busy) {
        // Played to the end: the cursor goes back to where playback began.
        playing_ = paused_ = false;
        model_.SetCursor(playStart_);
        Changed();
        return;
    }
    if (paused_)
        return;
    LONGLONG pos = 0;
    if (SUCCEEDED(device_->GetPosition(&pos)) && pos != model_.Cursor()) {
        model_.SetCursor(pos);
        // Keep the cursor on screen: page on when it leaves the view.
        FrameRange v = model_.View();
        // With the whole audio in view there is nowhere to scroll. Otherwise the scroll is the
        // cursor's distance from the view's start, aiming to bring the cursor to the left edge:
        // view 0 to 1000 and pos 1003 ask for 1003; view 5000 to 6000 and pos 200, as after a
        // loop, ask for -4800.
        if (v.Length() < model_.Length() && (pos >= v.end || pos < v.start)) {
            model_.Scroll(pos - v.start);
            FireViewChanged();
        }
        Changed();
    }
}

// Inserts nothing itself: the source's selected frames are copied into a new audio object, and the
// event leaves the paste or mix to the host. An empty selection or a failed copy ends the drop
// without an event.
void CWaveDisplayCtrl::AcceptDrop(CWaveDisplayCtrl* source, std::int64_t frame, bool mix)
{
    if (!dragDrop_ || !source || !source->data_)
        return;
    FrameRange sel = source->model_.Selection();
    if (sel.Length() <= 0)
        return;
    CComPtr<IAudioData> copy;
    if (FAILED(CoCreateInstance(CLSID_AudioData, copy)))
        return;
    if (FAILED(source->data_->CopyTo(copy, sel.start, sel.end)))
        return;
    std::vector<CComVariant> args;
    // The address as a plain number holds no reference; the last argument passes the same object
    // as an IUnknown. The local reference is released when this method returns, so a host that
    // wants to keep the object needs its own.
    PushPosition(args, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(copy.Get())));
    PushPosition(args, frame);
    args.emplace_back(static_cast<LONG>(source->mask_));
    args.emplace_back(static_cast<SHORT>(mix ? WDD_MIX : WDD_PASTE));
    args.emplace_back(static_cast<IUnknown*>(copy.Get()));
    Fire(WDE_AUDIO_DROPPED, std::move(args));
}

HRESULT CWaveDisplayCtrl::GetViewRange(LONGLONG* start, LONGLONG* end)
{
    return ReturnRange(model_.View(), start, end);
}

HRESULT CWaveDisplayCtrl::GetSelection(LONGLONG* start, LONGLONG* end)
{
    return ReturnRange(model_.Selection(), start, end);
}

HRESULT CWaveDisplayCtrl::GetWindowHandle(void** window)
{
    // This is the wxWidgets window pointer, not a native handle, and it is null before the window
    // is created.
    return ReturnOut(window, static_cast<void*>(window_));
}

} // namespace sv::controls
