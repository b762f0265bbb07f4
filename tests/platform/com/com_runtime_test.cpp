// Creation of classes that live in this process, and the per-thread
// initialisation count.
#include <gtest/gtest.h>

#include <thread>

#include "com/class_factory.h"
#include "com/com.h"

namespace {

// Two small interfaces and one object drive the runtime's calls for class registration, creation,
// module counting, initialisation and task memory. The registered factories and the module count
// outlive a single call, so the tests undo what they add and compare counts with a value taken at
// the start. Initialisation is checked from two threads, as its count belongs to the thread that
// made the call.
struct IGreeter : IUnknown {
    static constexpr IID iid = MakeGuid("{7E1D2C30-0001-4A5B-8C9D-0E1F2A3B4C5D}");
    virtual int Greet() = 0;

protected:
    // Protected, so deleting through an IGreeter pointer does not compile; an object ends through
    // its reference count.
    ~IGreeter() = default;
};

// CGreeter does not implement this one, which makes it the interface to ask for when creation has
// to fail.
struct IOther : IUnknown {
    static constexpr IID iid = MakeGuid("{7E1D2C30-0002-4A5B-8C9D-0E1F2A3B4C5D}");

protected:
    ~IOther() = default;
};

class CGreeter final : public CComObject<CGreeter, IGreeter> {
public:
    int Greet() override { return 7; }
};

constexpr CLSID CLSID_Greeter = MakeGuid("{7E1D2C31-0000-4A5B-8C9D-0E1F2A3B4C5D}");

} // namespace

TEST(ComRuntime, InProcessClassesAreCreatedUntilRevoked)
{
    CComPtr<IClassFactory> factory = CComClassFactory<CGreeter>::Create();
    ASSERT_EQ(CoRegisterClassFactory(CLSID_Greeter, factory), S_OK);
    // A second registration of the same CLSID is refused rather than replacing the first, so a
    // single revoke below removes the class.
    EXPECT_EQ(CoRegisterClassFactory(CLSID_Greeter, factory), CO_E_OBJISREG);

    CComPtr<IGreeter> greeter;
    ASSERT_EQ(CoCreateInstance(CLSID_Greeter, greeter, CLSCTX_ALL), S_OK);
    EXPECT_EQ(greeter->Greet(), 7);

    // Asking for an interface the class lacks fails without an object.
    CComPtr<IOther> other;
    EXPECT_EQ(CoCreateInstance(CLSID_Greeter, other), E_NOINTERFACE);
    EXPECT_FALSE(other);
    // No aggregation, and no in-process classes for an out-of-process context.
    void* raw = reinterpret_cast<void*>(1);
    // The non-null outer object asks for aggregation. raw starts as a non-null value so that the
    // check below proves the failed call cleared it.
    EXPECT_EQ(CoCreateInstance(CLSID_Greeter, greeter.Get(), CLSCTX_INPROC_SERVER, IGreeter::iid, &raw),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_Greeter, other, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);

    ASSERT_EQ(CoRevokeClassFactory(CLSID_Greeter), S_OK);
    EXPECT_EQ(CoRevokeClassFactory(CLSID_Greeter), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_Greeter, greeter), REGDB_E_CLASSNOTREG);
}

TEST(ComRuntime, ObjectsAndLocksKeepTheModuleBusy)
{
    long before = ComModuleCount();
    {
        CComPtr<IGreeter> greeter = CGreeter::Create();
        EXPECT_EQ(ComModuleCount(), before + 1);
        CComPtr<IClassFactory> factory = CComClassFactory<CGreeter>::Create();
        factory->LockServer(TRUE);
        // The lock outlives the factory that took it: one for the greeter and one for the lock
        // make before + 2.
        factory = nullptr;
        EXPECT_EQ(ComModuleCount(), before + 2);
        CComPtr<IClassFactory> again = CComClassFactory<CGreeter>::Create();
        // A different factory object releases the lock, which works because the count belongs to
        // the module and not to the factory.
        again->LockServer(FALSE);
    }
    EXPECT_EQ(ComModuleCount(), before);
}

TEST(ComRuntime, InitialisationIsCountedPerThread)
{
    EXPECT_EQ(CoInitialize(), S_OK);
    // S_FALSE still counts as a success, so this thread owes two CoUninitialize calls. The S_OK
    // after them shows that the count went back to zero.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    HRESULT other = E_FAIL;
    std::thread([&] {
        other = CoInitialize();
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(), S_OK);
    CoUninitialize();
}

TEST(ComRuntime, TaskMemoryRoundTrip)
{
    auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(16));
    ASSERT_NE(block, nullptr);
    // Marks the last byte of the old block, the one a short copy would lose when the block grows
    // from 16 to 4096.
    block[15] = 0xAB;
    block = static_cast<unsigned char*>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[15], 0xAB);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}
