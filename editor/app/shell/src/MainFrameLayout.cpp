/*
 * Holds the command lists of the tool bars and builds the main window's menu bar. BuildMainMenu
 * makes each menu either with MakeMenu, which takes its texts as written, or with FromTools, which
 * takes a button list, leaves its separators out and adds the shortcut texts. The transport list
 * also fills a tool bar, so a change to it shows in both places. SyncRecentFileMenu later grows or
 * shrinks the recent-file items of the File menu and relies on the one item that BuildMainMenu
 * puts there as their anchor.
 */
#include "MainFrameLayout.h"

#include <algorithm>

#include "appshell/EditorCommands.h"
#include "framework/command_ids.h"

using namespace EditorCmd;

// A const at namespace level is private to its source file unless it was declared extern before.
// This array and the tool lists below can be reached from other sources because the header,
// included first, declares them so.
const char kEmptyRecentFiles[] = "(empty)";

// A separator has a null label, so code that reads labels has to test the id first.
const std::vector<ToolDef> kStandardTools = {
    {1000, "Recording..."}, {ID_FILE_OPEN, "Open..."}, {ID_FILE_SAVE, "Save"}, {0, nullptr},
    {ID_EDIT_CUT, "Cut"}, {ID_EDIT_COPY, "Copy"}, {ID_EDIT_PASTE, "Paste"}, {0, nullptr},
    {ID_EDIT_UNDO, "Undo"}, {ID_EDIT_REDO, "Redo"}, {0, nullptr},
    {328, "Selection Mode"}, {324, "Zoom Mode"}, {32856, "Audio Scrubbing Mode"},
    {257, "Previous View or Selection"}, {304, "View or Select All"}, {0, nullptr},
    {512, "Select All Channels"},
};

// Sets the order of both the transport bar and the Transport menu; the menu drops the separators.
const std::vector<ToolDef> kTransportTools = {
    {1400, "Record"}, {0, nullptr}, {1203, "Begin of Recording"}, {252, "Rewind"}, {0, nullptr},
    {1401, "Play from Cursor"}, {1403, "Play All"}, {1402, "Play Region Looped"}, {1404, "Stop"},
    {275, "Pause"}, {0, nullptr}, {239, "Fast Forward"}, {1204, "End of Recording"},
};

const std::vector<ToolDef> kVolumeTools = {
    {1300, "Mute"}, {1301, "Normalize..."}, {1302, "Adjust Volume..."},
    {1303, "Draw Freehand Volume Curve..."}, {1304, "Fades..."}, {1305, "Channel Mixer..."},
};

// BuildMainMenu inserts two more effects at fixed positions counted from this order. Adding,
// removing or moving one of the first four entries means adjusting those positions too.
const std::vector<ToolDef> kEffectsTools = {
    {1500, "Dynamic Processor..."}, {32974, "Limiter..."}, {1501, "Echo..."}, {1502, "Reverb..."},
    {1503, "Flanger..."}, {1504, "Chorus..."}, {1505, "Harmonizer..."}, {1506, "Transpose..."},
    {1507, "Time Stretch..."}, {1119, "Reverse"}, {33004, "Distortion..."},
};

const std::vector<ToolDef> kEnhancementTools = {
    {1600, "Interpolate"}, {1601, "Click Filter..."}, {32958, "Declipper..."},
    {32868, "Automatic Noise Reduction..."}, {1602, "Noise Analysis"}, {1604, "Noise Reduction..."},
    {32952, "Phono Filter..."}, {1605, "Equalizer..."}, {32913, "Stereo Enhancer..."},
    {1606, "Remove DC Offset"}, {1607, "High Frequency Rebirth..."},
};

// The drop-down of the Select All Channels button lists these as check items, in this order.
const std::vector<ToolDef> kChannelTools = {
    {32929, "Front Left"}, {32930, "Front Right"}, {32931, "Centre"}, {32932, "Low Frequency Effects"},
    {32933, "Back Left"}, {32934, "Back Right"}, {32935, "Auxiliary Left"}, {32936, "Auxiliary Right"},
};

namespace {

// One menu entry. Plain commands can leave kind out; check and radio items have to give it. The
// text of a separator is not read.
struct Item {
    UINT nID; // 0: separator
    const char* text;
    int kind = wxITEM_NORMAL;
};

// The caller owns the new menu until it is appended to a menu bar, which then deletes it.
wxMenu* MakeMenu(const std::vector<Item>& items)
{
    auto* menu = new wxMenu;
    for (const Item& it : items) {
        if (it.nID == 0)
            menu->AppendSeparator();
        else
            AppendMenuCommand(menu, it.nID, wxString::FromUTF8(it.text), it.kind);
    }
    return menu;
}

// The keys the menus built from the tool bars show; the frame's accelerator
// table is made from what the menus show.
struct MenuKey {
    UINT nID;
    const char* key;
};
// FromTools looks the keys up by command and puts them after a tab, so 1400 becomes
// "Record\tCtrl+R". A command without an entry here shows its bare label.
const MenuKey kToolMenuKeys[] = {
    {1400, "Ctrl+R"}, {1401, "Space"}, {1403, "Shift+Space"}, {1402, "Ctrl+Space"}, {275, "P"},
    {1404, "Space"},  {1203, "Home"},  {1204, "End"},         {1300, "Ctrl+M"},     {1301, "Ctrl+Shift+N"},
    {1302, "Ctrl+Shift+A"}, {1304, "Ctrl+Shift+F"}, {1600, "Ctrl+I"},
};

// Makes a menu from a button list in two passes: the first composes the texts, the second appends
// the items.
wxMenu* FromTools(const std::vector<ToolDef>& tools)
{
    std::vector<wxString> labels;
    for (const ToolDef& t : tools) {
        if (!t.nID)
            continue;
        wxString label = wxString::FromUTF8(t.label);
        for (const MenuKey& k : kToolMenuKeys)
            if (k.nID == t.nID)
                label += "\t" + wxString(k.key);
        labels.push_back(label);
    }
    auto* menu = new wxMenu;
    size_t i = 0;
    // Both passes skip the separators, so i stays in step with the texts. A different filter in
    // one of the loops would give commands the wrong labels.
    for (const ToolDef& t : tools)
        if (t.nID)
            AppendMenuCommand(menu, t.nID, labels[i++]);
    return menu;
}

} // namespace

// The caller owns the bar until a frame takes it over; the bar in turn owns every menu appended to
// it.
wxMenuBar* BuildMainMenu()
{
    auto* bar = new wxMenuBar;

    wxMenu* file = MakeMenu({
        {NewRecording, "&Recording...\tCtrl+N"},
        {NewCDProject, "CD Project..."},
        {MultitrackProject, "Multitrack Project...\tCtrl+Shift+N"},
        {CleaningWizard, "Cleaning Wizard..."},
        {BatchWizard, "&Batch Processing Wizard..."},
        {0, nullptr},
        {ID_FILE_OPEN, "&Open...\tCtrl+O"},
        {ImportCD, "Import Tracks from Audio CD..."},
        {CreateCDProjectFromRegions, "C&reate CD Project from Regions..."},
        {0, nullptr},
        {ID_FILE_CLOSE, "&Close"},
        {ID_FILE_SAVE, "&Save\tCtrl+S"},
        {ID_FILE_SAVE_AS, "Save &As..."},
        {32904, "Save &Regions to Files..."},
        {0, nullptr},
        {32860, "Edit &Properties..."},
        {1407, "&Convert Sample Format..."},
        {32862, "Automatic &Track Splitting..."},
        {0, nullptr},
    });
    // The recent files: one item per file, kept by the main frame when the
    // menu opens; one grey "(empty)" while there are none.
    AppendMenuCommand(file, ID_FILE_MRU_FILE1, kEmptyRecentFiles);
    // Parts the recent files from Exit. The items that SyncRecentFileMenu adds go in above this
    // line, because it inserts them right behind the first one.
    file->AppendSeparator();
    AppendMenuCommand(file, ID_APP_EXIT, "E&xit\tAlt+F4");
    bar->Append(file, "&File");

    bar->Append(MakeMenu({
                    {ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
                    {ID_EDIT_REDO, "&Redo\tCtrl+Y"},
                    {0, nullptr},
                    {ID_EDIT_CUT, "Cu&t\tCtrl+X"},
                    {ID_EDIT_COPY, "&Copy\tCtrl+C"},
                    {ID_EDIT_PASTE, "&Paste\tCtrl+V"},
                    {32954, "&Insert Audio File..."},
                    {0, nullptr},
                    {ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A"},
                    {512, "Select All Channels"},
                    {1116, "&Define Selection Numerically..."},
                    {0, nullptr},
                    {Preferences, "&Preferences..."},
                    {DeviceSettings, "&Device Settings..."},
                }),
                "&Edit");

    // The four time formats stand together between two separators because wxWidgets joins adjacent
    // radio items into one group. An item of another kind among them would split the group, and
    // two formats could then be marked at once.
    wxMenu* view = MakeMenu({
        {ViewStandardBar, "&Standard Toolbar", wxITEM_CHECK},
        {ViewTransportBar, "&Transport Toolbar", wxITEM_CHECK},
        {ViewZoomBar, "Vertical &Zoom Toolbar", wxITEM_CHECK},
        {ViewVolumeBar, "&Volume Toolbar", wxITEM_CHECK},
        {ViewEffectsBar, "&Effects Toolbar", wxITEM_CHECK},
        {ViewEnhancementBar, "E&nhancement Toolbar", wxITEM_CHECK},
        {ViewChannelsBar, "&Channel Toolbar", wxITEM_CHECK},
        {0, nullptr},
        {ViewOutputLevel, "&Output Volume Control", wxITEM_CHECK},
        {ViewLabelList, "&Label List", wxITEM_CHECK},
        {ViewRegionList, "&Region Marker List", wxITEM_CHECK},
        {ViewEffectChain, "&Effect Chain\tShift+C", wxITEM_CHECK},
        {ViewFileBrowser, "File Browser\tShift+B", wxITEM_CHECK},
        {0, nullptr},
        {ViewLevelMeter, "&Level Meter", wxITEM_CHECK},
        {ViewFftAnalyzer, "&FFT Analyzer", wxITEM_CHECK},
        {ViewPhaseMeter, "&Phase Correlation Meter", wxITEM_CHECK},
        {ViewBigTime, "&Big Time Display", wxITEM_CHECK},
        {0, nullptr},
        {TimeHmsMs, "Hour : Minute : Second : Millisecond", wxITEM_RADIO},
        {TimeSamples, "Sample Index", wxITEM_RADIO},
        {TimeSmpte, "SMPTE (EBU 25 Frames per Second)", wxITEM_RADIO},
        {TimeBars, "Bar : Beat", wxITEM_RADIO},
        {0, nullptr},
        {FullScreen, "&Fullscreen\tF11", wxITEM_CHECK},
        {Customize, "&Customize..."},
    });
    bar->Append(view, "&View");

    bar->Append(FromTools(kTransportTools), "&Transport");
    bar->Append(FromTools(kVolumeTools), "V&olume");
    // The Effects menu is its toolbar's list with the effects the toolbar
    // has no button for: the multiband compressor after the limiter, the
    // convolution reverb after the reverb and the signal generator last.
    wxMenu* effects = FromTools(kEffectsTools);
    // Insert is a plain wxMenu call and needs the converted id, while AppendMenuCommand takes the
    // command itself. Position 2 follows the Dynamic Processor (0) and the Limiter (1).
    effects->Insert(2, CommandToWxId(33002), "Multiband Compressor...");
    // Counted with the item just inserted: Echo is now at 3 and Reverb at 4, so 5 is the place
    // after Reverb. Swapping the two inserts would put both effects elsewhere.
    effects->Insert(5, CommandToWxId(33080), "Convolution Reverb...");
    effects->AppendSeparator();
    AppendMenuCommand(effects, 33079, "Signal Generator...");
    bar->Append(effects, "Effe&cts");
    bar->Append(FromTools(kEnhancementTools), "E&nhance");
    bar->Append(MakeMenu({
                    {1700, "&Spectrogram"},
                    {1701, "Spectrum &Analyzer"},
                    {1702, "&Wavelet Transform"},
                    {0, nullptr},
                    {32912, "&Statistics..."},
                }),
                "&Analysis");
    bar->Append(MakeMenu({
                    {RefreshPlugIns, "Refresh Plug-In List"},
                    {VstDirectories, "VST Directories..."},
                    {PlugInList, "Plug-In List"},
                }),
                "Plu&g-Ins");
    bar->Append(MakeMenu({{CloseAllWindows, "Close &All Windows"}}), "&Window");
    // The About text carries a placeholder that CMainFrame::ReplaceAppNameInMenu exchanges for the
    // application's name.
    bar->Append(MakeMenu({
                    {HelpTopics, "&Help Topics\tF1"},
                    {0, nullptr},
                    {ID_APP_ABOUT, "&About §APPNAME§..."},
                }),
                "&Help");
    return bar;
}

// Adds or removes items at the end of the recent-file block until their number fits, and leaves
// the rest of the menu alone. A null menu is ignored.
void SyncRecentFileMenu(wxMenu* file, size_t count)
{
    if (!file)
        return;
    // The items of the recent files and where the first of them stands.
    int first = -1;
    // The items are counted anew on each call, so no count has to be kept between calls.
    size_t present = 0;
    const wxMenuItemList& items = file->GetMenuItems();
    int index = 0;
    for (const wxMenuItem* item : items) {
        const UINT cmd = WxIdToCommand(item->GetId());
        // The block is known by its 16 consecutive ids, so count has to stay within 16.
        if (cmd >= ID_FILE_MRU_FILE1 && cmd < ID_FILE_MRU_FILE1 + 16) {
            if (first < 0)
                first = index;
            ++present;
        }
        ++index;
    }
    // Without an item of the block there is no position to insert at. That is why the block never
    // shrinks below one item.
    if (first < 0)
        return;
    const size_t wanted = std::max<size_t>(count, 1);
    // Removes from the highest id down, so the remaining ids stay consecutive from the first. With
    // three items and a count of 1, the items with offsets 2 and 1 go. Destroy also deletes the
    // item, which Remove would leave to the caller.
    while (present > wanted)
        file->Destroy(CommandToWxId(ID_FILE_MRU_FILE1 + UINT(--present)));
    while (present < wanted) {
        // With one item at position 14 and a count of 3, this inserts "&2" at 15 and "&3" at 16.
        // The number is the text until an update handler sets the file's name.
        file->Insert(size_t(first) + present, CommandToWxId(ID_FILE_MRU_FILE1 + UINT(present)),
                     wxString::Format("&%u", unsigned(present + 1)));
        ++present;
    }
    // The remaining item may still carry the name of a file, so its text is put back.
    if (count == 0)
        file->SetLabel(CommandToWxId(ID_FILE_MRU_FILE1), kEmptyRecentFiles);
}
