#pragma once
// The server's table of filter classes: creation, in-process registration
// and the registry entries written by DllRegisterServer.
#include <string>

#include "com/com.h"

// A new filter of clsid asked for riid; CLASS_E_CLASSNOTAVAILABLE for a
// class the server does not have.
HRESULT BrannocGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// Makes every filter class creatable in this process (tests and programs
// that carry the filters themselves). Later calls do nothing.
HRESULT BrannocRegisterClasses();

// For every filter: CLSID\{clsid} (the factory name) with InprocServer32 =
// serverPath (ThreadingModel "Both"), and the filter's entry (name, merit
// 0x200000, pins) in the graph layer's filter category. Unregistering
// removes both. S_OK or the first failure.
HRESULT RegisterBrannoc(const std::string& serverPath);
HRESULT UnregisterBrannoc();
