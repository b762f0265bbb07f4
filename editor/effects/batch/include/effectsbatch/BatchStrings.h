#pragma once
// String and control ids of the batch processing wizard.
#include "framework/types.h"

namespace BatchStr {
inline constexpr UINT CannotLoad = 266;       // "Unable to load the file %s."
inline constexpr UINT CloseWizard = 289;
inline constexpr UINT AllFiles = 311;
inline constexpr UINT AllKnownTypes = 313;
inline constexpr UINT ChainFileFilter = 229;
inline constexpr UINT NotAChain = 414;
inline constexpr UINT NoSettings = 527;
inline constexpr UINT SourceFiles = 531;
inline constexpr UINT TargetFiles = 532;
inline constexpr UINT ImportFiles = 535;
inline constexpr UINT Start = 536;
inline constexpr UINT Overwrite = 555;
inline constexpr UINT SameAsSource = 556;
inline constexpr UINT CreateTarget = 557;
inline constexpr UINT CannotCreate = 558;
inline constexpr UINT WizardTitle = 565;
inline constexpr UINT CancelQuestion = 566;
// Our own.
inline constexpr UINT BadRate = 39001;
inline constexpr UINT FolderNotAbsolute = 39002;
inline constexpr UINT NoExportFilter = 39003;
inline constexpr UINT OutsideTarget = 39004;
inline constexpr UINT DefaultFolderName = 39005;
inline constexpr UINT DefaultTrackName = 39006;
inline constexpr UINT ChooseTargetFolder = 39007;
inline constexpr UINT NewFolderCaption = 39008;
inline constexpr UINT NewFolderPrompt = 39009;
} // namespace BatchStr

// Sample rates the engine's converter takes, in frames per second.
inline constexpr int kBatchMinRate = 1;
inline constexpr int kBatchMaxRate = 512000;
