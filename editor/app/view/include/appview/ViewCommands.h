#pragma once
// Command ids the wave view and the marker pane handle.
#include "win32/types.h"

namespace ViewCmd {
// Work modes.
inline constexpr UINT SelectionMode = 328;
inline constexpr UINT ZoomMode = 324;
inline constexpr UINT ScrubMode = 32856;
// Selection.
inline constexpr UINT SelectAll = 1110;
inline constexpr UINT SelectView = 1112;
inline constexpr UINT SelectPrevious = 1111;
inline constexpr UINT SelectNumerically = 1116;
inline constexpr UINT ExpandToZeroCrossings = 1117;
inline constexpr UINT SelectStartAtCursor = 32872;
inline constexpr UINT SelectEndAtCursor = 32873;
inline constexpr UINT SelectToNextLabel = 32889;
inline constexpr UINT SelectToPreviousLabel = 32890;
inline constexpr UINT ViewOrSelectAll = 304;
inline constexpr UINT PreviousViewOrSelection = 257;
// Zoom.
inline constexpr UINT ZoomIn = 158;
inline constexpr UINT ZoomOut = 211;
inline constexpr UINT ViewAll = 1200;
inline constexpr UINT ViewSelection = 1201;
inline constexpr UINT ViewPrevious = 1202;
// Cursor.
inline constexpr UINT CursorToBegin = 1203;
inline constexpr UINT CursorToEnd = 1204;
inline constexpr UINT CursorToSelectionBegin = 1209;
inline constexpr UINT CursorToSelectionEnd = 1206;
inline constexpr UINT NextLabel = 1207;
inline constexpr UINT PreviousLabel = 1208;
// Channels.
inline constexpr UINT SelectAllChannels = 512;
inline constexpr UINT SpeakerFirst = 32929; // front left; through SpeakerLast
inline constexpr UINT SpeakerLast = 32936;
// The zoom bar's combo box.
inline constexpr UINT VerticalZoom = 1098;
// Cancels the document's running task.
inline constexpr UINT CancelTask = 32812;
// Edits.
inline constexpr UINT Copy = 57634;
inline constexpr UINT Cut = 57635;
inline constexpr UINT Paste = 57637;
inline constexpr UINT OverwritePaste = 1106;
inline constexpr UINT MixPaste = 1107;
inline constexpr UINT Delete = 1108;
inline constexpr UINT Crop = 1109;
inline constexpr UINT Mute = 1300;
inline constexpr UINT InsertSilence = 32836;
inline constexpr UINT Reverse = 1119;
inline constexpr UINT RemoveDCOffset = 1606;
// Document commands over the selection.
inline constexpr UINT Normalize = 1301;
inline constexpr UINT Interpolate = 1600;
inline constexpr UINT NoiseAnalysis = 1602;
inline constexpr UINT AutomaticNoiseReduction = 32868;
inline constexpr UINT Undo = 57643;
inline constexpr UINT Redo = 57644;
// Writes a copy of the selection to a file chosen in the save dialog.
inline constexpr UINT SaveSelectionAs = 32901;
// Inserts chosen audio files at the play cursor, each where the cursor is
// when its turn comes.
inline constexpr UINT InsertAudioFile = 32954;
// Transport.
inline constexpr UINT PlayFromCursor = 1401;
inline constexpr UINT PlayLooped = 1402;
inline constexpr UINT PlayAll = 1403;
inline constexpr UINT Stop = 1404;
inline constexpr UINT Pause = 275;
inline constexpr UINT Rewind = 252;
inline constexpr UINT FastForward = 239;
// Markers.
inline constexpr UINT AddLabelMarker = 32839;
inline constexpr UINT AddLabelMarkerTitled = 33005;
inline constexpr UINT AddRegionMarker = 32861;
inline constexpr UINT AddRegionMarkerTitled = 33006;
inline constexpr UINT AddSamplerLoop = 33009;
} // namespace ViewCmd
