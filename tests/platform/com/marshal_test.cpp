// The wire encoding of call arguments: values come back as they were sent,
// and damaged bytes make the reader bad instead of reading past the end.
#include <gtest/gtest.h>

#include <cstring>

#include "com/local_server.h"
#include "com/marshal.h"

namespace {

// The reads follow the writes one for one, because the stream is taken in the order it was filled:
// a value read with the wrong width would shift everything after it. The final check that no bytes
// are left shows that both sides agree on the size of every value.
TEST(ComWire, ValuesComeBackAsWritten)
{
    const GUID g = MakeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    // Eight UTF-16 units: five letters, a space and a surrogate pair, so a character outside the
    // basic plane has to survive as well.
    BSTR text = SysAllocString(u"Grüße \U0001F3B5");
    BSTR empty = SysAllocString(u"");
    ComWireWriter w;
    w.U32(0xDEADBEEFu);
    w.U64(0x0123456789ABCDEFull);
    w.Hr(E_FAIL);
    w.Guid(g);
    w.Bstr(text);
    w.Bstr(empty);
    // An empty string and a null one are both sent, since the reader must tell them apart: the
    // first comes back as a real BSTR of length 0, the second as nullptr.
    w.Bstr(nullptr);
    w.Text(u"name");
    w.Text(nullptr);
    CComVariant i4(LONG{-7}), i2(SHORT{-2}), ui4(ULONG{4000000000u}), r4(1.5f), str("x"), none;
    for (const VARIANT* v : {static_cast<VARIANT*>(&i4), static_cast<VARIANT*>(&i2), static_cast<VARIANT*>(&ui4),
                             static_cast<VARIANT*>(&r4), static_cast<VARIANT*>(&str), static_cast<VARIANT*>(&none)})
        ASSERT_EQ(S_OK, w.Variant(*v));
    CComVariant object(static_cast<IUnknown*>(nullptr));
    // The refused value must also leave no bytes behind. The reader below takes six variants and
    // then expects the end, so a half-written seventh would show up in Left().
    EXPECT_EQ(DISP_E_TYPEMISMATCH, w.Variant(object)); // objects do not cross inside a VARIANT

    ComWireReader r(w.Bytes().data(), w.Bytes().size());
    EXPECT_EQ(0xDEADBEEFu, r.U32());
    EXPECT_EQ(0x0123456789ABCDEFull, r.U64());
    EXPECT_EQ(E_FAIL, r.Hr());
    EXPECT_EQ(g, r.Guid());
    // A string read back belongs to the caller, who frees it before the next one is read into the
    // same variable.
    BSTR back = r.Bstr();
    EXPECT_EQ(BstrView(text), BstrView(back));
    SysFreeString(back);
    back = r.Bstr();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0u, SysStringLen(back));
    SysFreeString(back);
    EXPECT_EQ(nullptr, r.Bstr());
    EXPECT_EQ(u"name", r.Text());
    bool isNull = false;
    r.Text(&isNull);
    EXPECT_TRUE(isNull);
    CComVariant v;
    ASSERT_TRUE(r.Variant(&v));
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(-7, v.lVal);
    ASSERT_TRUE(r.Variant(&v));
    EXPECT_EQ(-2, v.iVal);
    ASSERT_TRUE(r.Variant(&v));
    EXPECT_EQ(4000000000u, v.ulVal);
    ASSERT_TRUE(r.Variant(&v));
    EXPECT_EQ(1.5f, v.fltVal);
    ASSERT_TRUE(r.Variant(&v));
    EXPECT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ("x", BstrToUtf8(v.bstrVal));
    ASSERT_TRUE(r.Variant(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(0u, r.Left());
    SysFreeString(text);
    SysFreeString(empty);
}

TEST(ComWire, DamagedBytesMakeTheReaderBad)
{
    // Each string starts with a little-endian length that the bytes after it cannot satisfy: 16
    // with two bytes there, 0x7FFFFFFE with none, and 1 with a single byte, which is less than one
    // UTF-16 unit.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"a string longer than the message", {0x10, 0, 0, 0, 'a', 0}},
        {"a string claiming gigabytes", {0xFE, 0xFF, 0xFF, 0x7F}},
        {"an odd byte short", {1, 0, 0, 0, 'a'}},
    };
    for (const auto& c : cases) {
        ComWireReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(nullptr, r.Bstr()) << c.name;
        EXPECT_FALSE(r.Ok()) << c.name;
        EXPECT_EQ(0u, r.U32()) << c.name; // stays bad, gives zeros
    }
    // The type is 13 in two little-endian bytes, with eight more after it, so it is the type that
    // gets the value refused and not a lack of data. The variant must then be empty, which leaves
    // its destructor nothing to free.
    const std::uint8_t unknownType[] = {13, 0, 1, 2, 3, 4, 5, 6, 7, 8}; // VT_UNKNOWN
    ComWireReader r(unknownType, sizeof unknownType);
    CComVariant v;
    EXPECT_FALSE(r.Variant(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);
}

TEST(ComWire, MarshalersAreKnownByIid)
{
    EXPECT_NE(nullptr, ComFindInterfaceMarshaler(IID_IClassFactory));
    EXPECT_NE(nullptr, ComFindInterfaceMarshaler(IID_IDispatch));
    EXPECT_EQ(nullptr, ComFindInterfaceMarshaler(MakeGuid("{5D3C1A40-8E2B-4C7F-9A61-2B7E4F0C9D99}")));
    // The first registration stays.
    const ComInterfaceMarshaler* dispatch = ComFindInterfaceMarshaler(IID_IDispatch);
    EXPECT_EQ(S_FALSE, CoRegisterInterfaceMarshaler(*dispatch));
    // The proxy maker and stub are borrowed from a working entry, so the interface id is the one
    // thing wrong here.
    EXPECT_EQ(E_INVALIDARG, CoRegisterInterfaceMarshaler({IID_IUnknown, dispatch->makeProxy, dispatch->stub}));
}

TEST(ComLocalServer, ClassObjectRegistrationChecksItsArguments)
{
    // Starts at 7 so that the 0 expected after the failed call proves that the call cleared it.
    DWORD cookie = 7;
    CComPtr<IUnknown> none;
    EXPECT_EQ(E_INVALIDARG, CoRegisterClassObject(GUID_NULL, nullptr, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(12345));
}

} // namespace
