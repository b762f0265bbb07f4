#pragma once
// Command and bar ids of the cover designer's windows.

// wxWidgets takes menu item ids below 0x7FFF only, so the program's command
// numbers are folded into that range: 0x8000..0xDFFF by -0x4000 and
// 0xE000..0xFFFF by -0x8000 (the two ranges cannot meet).
constexpr int WxCommandId(int command)
{
    return command >= 0xE000 ? command - 0x8000 : command >= 0x8000 ? command - 0x4000 : command;
}

enum PlakoraCommand : int {
    ID_VIEW_BOOKLET = WxCommandId(32772),
    ID_VIEW_REAR_BOOKLET = WxCommandId(32773),
    ID_VIEW_DISC = WxCommandId(32775),
    ID_VIEW_INLAY = WxCommandId(32776),
    ID_DRAW_TEXT = WxCommandId(32777),
    ID_DRAW_PEN_COLOR = WxCommandId(32780),
    ID_DRAW_FILL_COLOR = WxCommandId(32781),
    ID_DRAW_RECTANGLES = WxCommandId(32782),
    ID_DRAW_SELECT = WxCommandId(32784),
    ID_VIEW_ZOOM_IN = WxCommandId(32785),
    ID_VIEW_ZOOM_OUT = WxCommandId(32786),
    ID_VIEW_ALL = WxCommandId(32787),
    ID_DRAW_IMAGES = WxCommandId(32791),
    ID_EDIT_DELETE = WxCommandId(32798),
    ID_OBJECT_PROPERTIES = WxCommandId(32801),
    ID_PAPER_SETUP = WxCommandId(32807),
    ID_ARRANGE_FRONT = WxCommandId(32809),
    ID_ARRANGE_FORWARD = WxCommandId(32810),
    ID_ARRANGE_BACKWARD = WxCommandId(32811),
    ID_ARRANGE_BACK = WxCommandId(32812),
    ID_FIELD_DISC_TITLE = WxCommandId(32818),
    ID_FIELD_DISC_ARTIST = WxCommandId(32819),
    ID_FIELD_TRACK_NUMBERS = WxCommandId(32820),
    ID_FIELD_TRACK_TITLES = WxCommandId(32821),
    ID_FIELD_TRACK_ARTISTS = WxCommandId(32822),
    ID_FIELD_TRACK_PLAYTIMES = WxCommandId(32823),
    ID_EDIT_TITLE_INFO = WxCommandId(32824),
    ID_SAVE_TEMPLATE = WxCommandId(32825),
    ID_EDIT_SELECT_ALL = WxCommandId(32826),
    ID_PRESET_ADD = WxCommandId(32829),
    ID_PRESET_REMOVE = WxCommandId(32830),
    ID_FILE_EXPORT_PDF = WxCommandId(32840),
    ID_OBJECT_PROPERTIES_DONE = WxCommandId(32841),  // the view changed an object by its properties

    ID_FILE_NEW = WxCommandId(57600),
    ID_FILE_OPEN = WxCommandId(57601),
    ID_FILE_SAVE = WxCommandId(57603),
    ID_FILE_SAVE_AS = WxCommandId(57604),
    ID_FILE_PRINT = WxCommandId(57607),
    ID_FILE_PRINT_DIRECT = WxCommandId(57608),
    ID_FILE_PRINT_PREVIEW = WxCommandId(57609),
    ID_FILE_MRU_FIRST = WxCommandId(57616),
    ID_EDIT_COPY = WxCommandId(57634),
    ID_EDIT_CUT = WxCommandId(57635),
    ID_EDIT_PASTE = WxCommandId(57637),
    ID_EDIT_UNDO = WxCommandId(57643),
    ID_EDIT_REDO = WxCommandId(57644),
    ID_APP_ABOUT = WxCommandId(57664),
    ID_APP_EXIT = WxCommandId(57665),
    ID_HELP_INDEX = WxCommandId(57666),
    ID_VIEW_STATUS_BAR = WxCommandId(59393),
};

// Bars of the main window (window ids are folded like the commands). The
// status bar and the draw toolbar must not share an id, so the draw toolbar
// takes the next free one.
enum PlakoraBar : int {
    ID_BAR_STANDARD = WxCommandId(0xE800),
    ID_BAR_STATUS = WxCommandId(0xE801),
    ID_BAR_VIEW = WxCommandId(0xE802),
    ID_BAR_DRAW = WxCommandId(0xE803),
};
