/*
 * Gives the wizard's texts and button pictures compile-time UINT numbers in two namespaces, one
 * for strings and one for pictures. Several names occur in both, so code has to qualify them:
 * RecordPlayer is 48600 as a text but 294 as a picture. A number has meaning only within its own
 * namespace, since 288 is both the CleaningAudio text and the Stop picture.
 */
#pragma once
// String ids of the cleaning wizard.
#include "framework/types.h"

namespace CleanStr {
// Needs one integer formatted in before display; 3 gives "Track3", with no space.
inline constexpr UINT TrackFormat = 173; // "Track%d"
inline constexpr UINT Title = 238;
inline constexpr UINT Duration = 256;
inline constexpr UINT StepImport = 258;
inline constexpr UINT StepRestoration = 260;
// Lower than the two steps before it, so a step's id can't be computed from its position.
inline constexpr UINT StepOutput = 248;
inline constexpr UINT MyAlbum = 286;
inline constexpr UINT CleaningAudio = 288;
inline constexpr UINT NoSettings = 527;
// Our own.
inline constexpr UINT RecordPlayer = 48600;
inline constexpr UINT RecordTape = 48601;
inline constexpr UINT ImportFile = 48602;
inline constexpr UINT HelpConnect = 48603;
// This id and the next two follow the connection values 0, 1 and 2, so tape, value 2, is 48604 + 2
// = 48606.
inline constexpr UINT OptionDirect = 48604;
inline constexpr UINT OptionPreamp = 48605;
inline constexpr UINT OptionTape = 48606;
inline constexpr UINT PlayFromCursor = 48607;
inline constexpr UINT PlayAll = 48608;
inline constexpr UINT Stop = 48609;
inline constexpr UINT ZoomIn = 48610;
inline constexpr UINT ZoomOut = 48611;
inline constexpr UINT NoiseAnalysis = 48612;
inline constexpr UINT Interpolate = 48613;
inline constexpr UINT Redetect = 48614;
inline constexpr UINT Declicker = 48615;
inline constexpr UINT Decrackler = 48616;
inline constexpr UINT Declipper = 48617;
inline constexpr UINT Denoiser = 48618;
inline constexpr UINT Settings = 48619;
inline constexpr UINT Add = 48620;
inline constexpr UINT Remove = 48621;
inline constexpr UINT Edit = 48622;
inline constexpr UINT BurnCD = 48623;
inline constexpr UINT SaveFiles = 48624;
inline constexpr UINT Browse = 48625;
inline constexpr UINT Options = 48626;
inline constexpr UINT EffectMissing = 48627;
inline constexpr UINT TrackFailed = 48628;
inline constexpr UINT FolderFailed = 48629;
inline constexpr UINT EmptyTrackName = 48630;
inline constexpr UINT ClickFilterName = 48631;
inline constexpr UINT DeclipperName = 48632;
inline constexpr UINT NoiseReductionName = 48633;
// Ends an unbroken run from 48600; an added id must not repeat a number within it.
inline constexpr UINT OutsideAlbum = 48634;
} // namespace CleanStr

// Pictures of the skinned buttons.
namespace CleanBmp {
// Pictures are ordered differently from the texts, so no fixed offset converts one to the other:
// ImportFile comes before RecordPlayer here (293, 294) but after it there (48602, 48600).
inline constexpr UINT RecordPlayer = 294, RecordTape = 295, HelpConnect = 296, ImportFile = 293;
inline constexpr UINT Stop = 288, PlayFromCursor = 289, PlayAll = 290, ZoomIn = 291, ZoomOut = 292;
inline constexpr UINT Settings = 300, Add = 301, Redetect = 302, Interpolate = 303, Remove = 283;
inline constexpr UINT NoiseAnalysis = 362, BurnCD = 297, SaveFiles = 298, Browse = 349, Options = 350;
} // namespace CleanBmp
