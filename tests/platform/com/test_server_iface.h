#pragma once
// The interface and class of the test server library.
#include "com/unknown.h"

struct ITestCalc : IUnknown {
    static constexpr IID iid = MakeGuid("{5D3C1A40-8E2B-4C7F-9A61-2B7E4F0C9D11}");
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    // Creates an object by CLSID from inside the server.
    virtual HRESULT CreateByClsid(REFCLSID clsid, IUnknown** object) = 0;

protected:
    ~ITestCalc() = default;
};

inline constexpr CLSID CLSID_TestCalc = MakeGuid("{5D3C1A41-8E2B-4C7F-9A61-2B7E4F0C9D11}");
inline constexpr GUID APPID_TestServer = MakeGuid("{5D3C1A42-8E2B-4C7F-9A61-2B7E4F0C9D11}");
inline constexpr const char* kTestCalcProgId = "SvTest.Calc.5";
inline constexpr const char* kTestCalcIndependentProgId = "SvTest.Calc";
