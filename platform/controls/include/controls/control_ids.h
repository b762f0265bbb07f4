#pragma once
// Class and interface identifiers of the control library. The faders,
// buttons and the wizard step header keep the identifiers the window bases
// know (appui/control_interfaces.h); the rest are listed here.
#include "appui/control_interfaces.h"
#include "win32/guid.h"

// Type library of the controls.
inline constexpr GUID LIBID_Controls = MakeGuid("{B59D2BA3-AC9F-4631-ACD8-36BAC8DFA3EC}");

inline constexpr CLSID CLSID_WaveDisplayCtrl = MakeGuid("{78526AE4-E004-49D8-BC3B-831AF572503B}");
inline constexpr CLSID CLSID_TimeRulerCtrl = MakeGuid("{E0540CF1-9749-40F3-A167-43DA0E367E85}");
inline constexpr CLSID CLSID_ValueAxisCtrl = MakeGuid("{A756CB76-0E46-42D9-A763-A92E527CD2CB}");
inline constexpr CLSID CLSID_PanelCtrl = MakeGuid("{3E540E51-8B73-4C8D-A97E-6B329110909E}");
inline constexpr CLSID CLSID_NewsFeedCtrl = MakeGuid("{ABA1433B-0E5E-497C-9BC8-6355DAB63817}");

inline constexpr CLSID CLSID_LevelMeterCtrl = MakeGuid("{D2C693D3-643F-48AF-88FD-5667D15826D9}");
inline constexpr CLSID CLSID_TimeDisplayCtrl = MakeGuid("{505BF868-507C-4E7C-9E17-52964B221419}");
inline constexpr CLSID CLSID_FFTAnalyzerCtrl = MakeGuid("{59210019-F2B2-426F-8A84-4B9BAD4B9F3F}");
inline constexpr CLSID CLSID_PhaseCorrelationCtrl = MakeGuid("{B7FD1DDB-FAEB-4CC1-8280-FCB8936780AD}");

// The switch is the toggle button under another name.
inline constexpr CLSID CLSID_SwitchCtrl = CLSID_ToggleButtonCtrl;
