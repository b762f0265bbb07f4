#pragma once
// The VST host's own interface on its effect object (which also answers
// IAudioTransform). Every method but LoadVST answers E_FAIL while no plug-in
// is loaded. The methods keep their dispatch order (1 .. 11); callers reach
// them through the table only.
#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/types.h"

struct IVSTTransform : IUnknown {
    static constexpr IID iid = MakeGuid("{C6F16499-77D7-461D-A055-3FCA23FB554A}");

    // Loads a VST 2 plug-in file (UTF-8 path in a BSTR). E_FAIL when it cannot
    // be loaded; the transform then stays unloaded.
    virtual HRESULT LoadVST(BSTR filePath) = 0;
    // The plug-in's own effect record (not a COM object, never reference
    // counted); only the host's own pages use it.
    virtual HRESULT GetVSTEffect(IUnknown** effect) = 0;
    virtual HRESULT GetProgramCount(LONG* count) = 0;
    virtual HRESULT GetProgramName(LONG programIndex, BSTR* programName) = 0;
    // Renames the current program.
    virtual HRESULT RenameProgram(BSTR newProgramName) = 0;
    // Program files (".fxp") hold the current program.
    virtual HRESULT SaveProgram(BSTR savePath) = 0;
    virtual HRESULT LoadProgram(BSTR loadPath) = 0;
    // Bank files (".fxb") hold all programs.
    virtual HRESULT SaveBank(BSTR savePath) = 0;
    virtual HRESULT LoadBank(BSTR loadPath) = 0;
    // Selects a program and notifies the connected pages.
    virtual HRESULT SetProgram(LONG program) = 0;
    // The plug-in's unique ID.
    virtual HRESULT GetPlugID(LONG* plugId) = 0;
};
inline constexpr IID IID_IVSTTransform = IVSTTransform::iid;

// The host's effect class, created by CLSID as IVSTTransform.
inline constexpr CLSID CLSID_VSTTransform = MakeGuid("{93E348E8-9562-40B1-8F32-6F10D44A4A78}");
