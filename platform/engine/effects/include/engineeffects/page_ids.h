/*
 * Fixes the class ids under which the property pages are created. An effect and the page library
 * meet only through these constants: the library's page table pairs each id with a creator for one
 * effect's page and registers it, and creating a class by that id then yields that page. The ids
 * are constants built during compilation, so no start-up order is involved. The ids of the four
 * restoration pages stand in restoration.h instead.
 */
#pragma once
// Class ids of the built-in effects' property pages (one page each). The
// effects name them in GetPages; the pages library registers them.
#include "win32/guid.h"

namespace sv::fx {

// Being inline, each id is one object throughout the program, so the page table can keep its
// address instead of a copy. A new id needs an entry in that table as well, or no class is
// registered for it.
inline constexpr CLSID CLSID_AdjustVolumePage = MakeGuid("{DF116982-F1C9-41C8-A9A8-24D32F60B0F5}");
inline constexpr CLSID CLSID_VolumeCurvePage = MakeGuid("{ACF153AA-F394-48D6-BD7B-736A40F75442}");
inline constexpr CLSID CLSID_FadesPage = MakeGuid("{46D9AB48-7C6F-40C7-B1D4-742614324071}");
inline constexpr CLSID CLSID_ChannelMixerPage = MakeGuid("{1D230306-C3FD-4A20-BC49-766547D7DBE7}");
inline constexpr CLSID CLSID_DynamicProcessorPage = MakeGuid("{B67EE2AF-6555-4CFB-A218-C5344900320B}");
inline constexpr CLSID CLSID_LimiterPage = MakeGuid("{228E8AAD-8C8A-43BF-B061-8F6CFBF394F7}");
inline constexpr CLSID CLSID_MultibandCompressorPage = MakeGuid("{8E921BF9-6CD0-4370-92BB-485553A504CE}");
inline constexpr CLSID CLSID_DistortionPage = MakeGuid("{54DE2B04-E4C9-443D-BD41-96EC488A5BF6}");
inline constexpr CLSID CLSID_EqualizerPage = MakeGuid("{9E336860-B0A2-4CC5-8F45-932BFD284C67}");
inline constexpr CLSID CLSID_StereoEnhancerPage = MakeGuid("{CEB8BA31-4502-433A-AAA4-C6BD35089B3F}");
inline constexpr CLSID CLSID_PhonoFilterPage = MakeGuid("{258DD167-C423-44B8-8148-A6F0611F3581}");
inline constexpr CLSID CLSID_SignalGeneratorPage = MakeGuid("{0A4B1678-00AC-4EEB-B3AB-408BA9678BDB}");

// Time, pitch and space.
inline constexpr CLSID CLSID_TimeStretchPage = MakeGuid("{391FDEFB-65B0-4FBF-99C8-3104C6763124}");
inline constexpr CLSID CLSID_TransposePage = MakeGuid("{2C90171F-924C-489B-A724-A940DAD01AD6}");
inline constexpr CLSID CLSID_HarmonizerPage = MakeGuid("{5D66A1E6-89BE-4460-BEC1-1F60CEDB1FD7}");
inline constexpr CLSID CLSID_EchoPage = MakeGuid("{952BE543-B05E-48CD-A293-49260B60B128}");
inline constexpr CLSID CLSID_ReverbPage = MakeGuid("{BFFD5ADA-79FE-438E-ACF1-A89E9B5E351B}");
inline constexpr CLSID CLSID_ConvolutionReverbPage = MakeGuid("{0470A185-6C9B-4A91-A19E-5A6C9AB0F45B}");
inline constexpr CLSID CLSID_ChorusPage = MakeGuid("{6C2F5F27-03F5-4CC2-8881-BE8A9F5543E5}");
inline constexpr CLSID CLSID_FlangerPage = MakeGuid("{6486340C-B6F6-4E70-8650-09B1FB5D9A37}");

} // namespace sv::fx
