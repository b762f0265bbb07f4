// The wave view's Record command: the recording dialog, then the take goes
// in at the cursor with a label for every mark, as one undo step "Record".
#include <algorithm>
#include <utility>

#include "appshell/EditorCommands.h"
#include "appview/EditPrompts.h"
#include "appview/RecordCommand.h"
#include "appview/WaveView.h"
#include "com/com.h"
#include "engine/anchors.h"
#include "engine/temp_storage.h"
#include "resources/string_table.h"
#include "win32/bstr.h"

namespace {

constexpr UINT IDS_RECORD_STEP = 376;
constexpr UINT IDS_LABEL_FORMAT = 182;
constexpr const char* kDefaultLabelFormat = "Label %d";

// The one runner shared by the setter, the enabling test and OnRecord. It is empty until
// SetRecordDialogRunner installs one.
RecordDialogRunner& RunnerRef()
{
    static RecordDialogRunner runner;
    return runner;
}

std::string LabelName(int n)
{
    // The format later receives a single int, so a second specifier would read a missing argument.
    // In "Label %d" the first and last '%' are both at 6 and the text is kept; in "%d of %d" they
    // are at 0 and 6, so the default replaces it.
    std::string format = LoadResString(IDS_LABEL_FORMAT);
    // Only a format with exactly one %d is used as such.
    if (format.find("%d") == std::string::npos || format.find('%') != format.rfind('%'))
        format = kDefaultLabelFormat;
    return wxString::Format(wxString::FromUTF8(format), n).utf8_string();
}

} // namespace

// Returns the previous runner so that a caller can put it back; installing an empty one disables
// Record.
RecordDialogRunner SetRecordDialogRunner(RecordDialogRunner runner)
{
    return std::exchange(RunnerRef(), std::move(runner));
}

bool HasRecordDialogRunner() { return static_cast<bool>(RunnerRef()); }

void CWaveView::AddRecordCommand()
{
    AddCommand(EditorCmd::Record, [this] { OnRecord(); });
    AddUpdateUI(EditorCmd::Record, [this](CCmdUI* ui) {
        CWaveViewDocument* doc = GetViewDocument();
        ui->Enable(HasRecordDialogRunner() && doc && doc->GetViewAudio() && !doc->IsViewDocumentBusy());
    });
}

void CWaveView::OnRecord()
{
    CWaveViewDocument* doc = GetViewDocument();
    IAudioData* audio = doc ? doc->GetViewAudio() : nullptr;
    // While a task runs nothing else may change the audio or its markers.
    if (!audio || !HasRecordDialogRunner() || doc->IsViewDocumentBusy())
        return;
    if (!GiveEmptyAudioAFormat(audio))
        return;

    std::vector<LONGLONG> labels;
    if (!RunnerRef()(GetDocument(), labels))
        return;
    // The runner hands back just the marks; the recorded sound is fetched from the task document's
    // temporary storage.
    CComPtr<ITempStorage> storage = doc->GetViewTaskDocument().pTempStorage;
    CComPtr<IAudioSource> source;
    if (!storage || storage->GetSource(&source) != S_OK || !source)
        return;
    LONGLONG length = 0;
    // An empty take leaves before the edit begins, so no undo step is opened for it.
    if (FAILED(source->GetLength(&length)) || length <= 0)
        return;

    const LONGLONG cursor = GetCursor();
    if (!doc->BeginViewEdit(audio, LoadResString(IDS_RECORD_STEP)))
        return;
    // From BeginViewEdit on there is no early return: a failed insert still reaches EndViewEdit,
    // with changed false.
    const bool changed = SUCCEEDED(audio->InsertRange(cursor, source, 0, length));
    if (changed) {
        auto anchors = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
        int n = 0;
        for (LONGLONG p : labels) {
            CComPtr<IBaseAnchor> label;
            // Failing to make a label ends the labelling but keeps the take and the labels already
            // added.
            if (!anchors || FAILED(CoCreateInstance(CLSID_LabelAnchor, label)))
                break;
            label->SetName(CComBSTR(LabelName(++n)));
            // Marks count from the start of the take and are held inside it: with the cursor at
            // 1000 and a length of 500, a mark at 620 lands at 1500.
            label->SetPosition(cursor + std::clamp<LONGLONG>(p, 0, length));
            anchors->Add(label, 0);
        }
    }
    doc->EndViewEdit(audio, changed);
    AfterDirectEdit();
}
