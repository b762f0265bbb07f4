#pragma once
// Class and interface identifiers of the audio engine, all in one place.
//
// Identifiers that callers of the engine already know by value are kept as
// they are; the few that only the engine itself hands out (the base marker
// interface, the silence source, the event interface) were made up once at
// random and must not change either, since saved settings and other modules
// compare against them.
#include "win32/guid.h"

// Streams and storage.
inline constexpr IID IID_IAudioSource = MakeGuid("{E5FA03D6-C6C0-4F05-B6D1-B5D7BA819FAB}");
inline constexpr IID IID_IAudioSink = MakeGuid("{5AB26C04-04D4-4AED-B0CD-C606939A0BD8}");
inline constexpr IID IID_IAudioFormat = MakeGuid("{9F2A5DF6-94B0-41FD-955E-4748884F3519}");
inline constexpr IID IID_ITempStorage = MakeGuid("{11B2DFA3-1B1B-41BD-8A6C-492277E5B296}");
inline constexpr CLSID CLSID_TempStorage = MakeGuid("{62697714-4469-4A27-94DA-5E0FEEC1F876}");

// Document audio.
inline constexpr IID IID_IAudioData = MakeGuid("{A79C9169-B7D9-4751-9B4E-525A7CC7DC23}");
inline constexpr CLSID CLSID_AudioData = MakeGuid("{655557B6-5419-4E73-9C7D-3CC95F54666B}");
inline constexpr IID IID_IAudioDataEvents = MakeGuid("{805C55A5-BB2B-4E98-A425-61E1131ACBEB}");
inline constexpr IID IID_ISamplerInfo = MakeGuid("{EDC3F5FD-F1C4-4F61-A5BE-491861EC3A6D}");
inline constexpr IID IID_ISilenceSource = MakeGuid("{06C52417-709C-4831-AE0C-19291C5D9B5E}");
inline constexpr CLSID CLSID_SilenceSource = MakeGuid("{9CE83B92-5DC2-4FE3-9268-739E699886B3}");

// Markers.
inline constexpr IID IID_IAnchorCollection = MakeGuid("{27FA4611-37D2-42AB-9CBD-1BBA8A9A6FAB}");
inline constexpr IID IID_IBaseAnchor = MakeGuid("{C727BBAE-4A2B-4225-8675-92F6788D39B7}");
inline constexpr IID IID_ILabelAnchor = MakeGuid("{DB66AAED-37C7-4476-A05E-B746816A24DF}");
inline constexpr CLSID CLSID_LabelAnchor = MakeGuid("{785CCCB3-DBF6-4489-9C05-69C7056F43FA}");
inline constexpr IID IID_IRegionAnchor = MakeGuid("{7376102C-890A-4AC9-91A1-612DD38C7545}");
inline constexpr CLSID CLSID_RegionAnchor = MakeGuid("{84357E02-1BC5-4E1C-B741-9DFCB83C22E0}");
inline constexpr IID IID_ILoopAnchor = MakeGuid("{71181F64-2945-4503-94BA-46057E0746EB}");
inline constexpr CLSID CLSID_LoopAnchor = MakeGuid("{4553293D-608D-4308-A048-DA049580DDB4}");

// Jobs.
inline constexpr IID IID_ICoreTask = MakeGuid("{731DDA2C-FD58-46DB-B5D4-47D36C24D2C2}");
inline constexpr CLSID CLSID_TransferTask = MakeGuid("{1F6917A8-77BF-4044-B94C-479508FF5EA3}");
inline constexpr IID IID_ITransferTask = MakeGuid("{BC4E464F-99A2-4F8C-8E01-9D1D4EB0CDAD}");
inline constexpr CLSID CLSID_FormatConverter = MakeGuid("{729607AD-736C-40CA-B9B5-EC44B4A93233}");
inline constexpr IID IID_IFormatConverter = MakeGuid("{77C010A7-EDFF-4092-AB9B-88BEE07ADCA3}");
inline constexpr CLSID CLSID_ChainProcessor = MakeGuid("{AE5C1A84-0996-49EF-850D-B26ED0B6ED9A}");
inline constexpr IID IID_IChainProcessor = MakeGuid("{A07291EA-360E-4AD0-B6C1-452D2523E655}");
inline constexpr CLSID CLSID_WavExportFilter = MakeGuid("{CBF88630-8718-402B-9FED-012C515CF01D}");

// Import and export filters, devices, effects (implemented beside the engine core).
inline constexpr IID IID_IImportFilter = MakeGuid("{C721AE71-AAB0-4CFA-8697-866DB98ECF1A}");
inline constexpr IID IID_IExportFilter = MakeGuid("{0BCF8DAF-7DBF-497C-917C-C37E525616DE}");
inline constexpr IID IID_IMetaDataReader = MakeGuid("{F8170E12-0A26-425C-989A-1D1405818E47}");
inline constexpr IID IID_IMetaDataWriter = MakeGuid("{05B101CB-AB58-4470-8BA0-0C7E483884F8}");
inline constexpr IID IID_IAudioOutputDevice = MakeGuid("{846CBA42-1C35-45D7-874F-7E2DAF3075FA}");
inline constexpr IID IID_IAudioInputDevice = MakeGuid("{61814DAF-8C6E-4C39-BA61-D4204A4EFE98}");
// The effects' extension interfaces (IID_IBypass, IID_IEffectParameters) are
// declared with their interfaces in common/EngineEffects.h.
inline constexpr CLSID CLSID_DXFilterAdapter = MakeGuid("{A7C82239-C4B6-495E-9E7C-9A605D6F942D}");

// Program-wide services.
inline constexpr CLSID CLSID_CoreSettings = MakeGuid("{2FCDE85F-BE1A-492D-8884-45DB427E12FC}");
inline constexpr IID IID_ICoreSettings = MakeGuid("{D80F5594-50E8-4B3A-9BE5-90DC196E00A8}");
inline constexpr CLSID CLSID_ImageRegistry = MakeGuid("{725DF23C-6741-43AF-B86E-890ADBA9A2DC}");
inline constexpr IID IID_IImageRegistry = MakeGuid("{5AC3399A-0194-4EF4-A387-D9A9E253BC8F}");
