// Every engine class is found by its class identifier.
#include "engine/image_registry.h"
#include "engine_fixture.h"

using namespace enginetest;

namespace {

// Creates engine classes through CoCreateInstance and checks every interface listed for them. It
// then checks two pieces of state that outlast a single call or object: the product key, set
// through a settings object and read back by a free function, and images, which a second registry
// object must still find once the first is released.
class RegistrationTest : public EngineTest {};

TEST_F(RegistrationTest, EveryClassIsCreatedByItsIdentifierWithTheInterfacesCallersUse)
{
    struct Case {
        const CLSID* clsid;
        std::vector<IID> iids;
    };
    const std::vector<Case> cases = {
        {&CLSID_AudioData, {IID_IAudioData, IID_IAudioSource, IID_IAnchorCollection, IID_ISamplerInfo, IID_IAudioFormat}},
        {&CLSID_TempStorage, {IID_ITempStorage, IID_IAudioSink}},
        {&CLSID_SilenceSource, {IID_ISilenceSource, IID_IAudioSource}},
        {&CLSID_LabelAnchor, {IID_ILabelAnchor, IID_IBaseAnchor}},
        {&CLSID_RegionAnchor, {IID_IRegionAnchor, IID_IBaseAnchor}},
        {&CLSID_LoopAnchor, {IID_ILoopAnchor, IID_IRegionAnchor, IID_IBaseAnchor}},
        {&CLSID_CoreSettings, {IID_ICoreSettings}},
        {&CLSID_ImageRegistry, {IID_IImageRegistry}},
    };
    EXPECT_EQ(S_OK, EngineRegisterClasses()) << "a second registration is harmless";
    for (const auto& c : cases) {
        SCOPED_TRACE(GuidToString(*c.clsid));
        for (const IID& iid : c.iids) {
            // A new object for each interface, so the IID is asked of creation itself and not of
            // an object already made.
            CComPtr<IUnknown> object;
            EXPECT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_ALL, iid, object.AsVoidOut())) << GuidToString(iid);
            EXPECT_TRUE(object);
        }
    }
}

TEST_F(RegistrationTest, SettingsHostKeepsTheProductKeyAndImagesFollowLinks)
{
    CComPtr<ICoreSettings> settings;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoreSettings, settings));
    // The refused call comes first: the same object must still accept a valid one afterwards.
    EXPECT_EQ(E_INVALIDARG, settings->Initialize(1, nullptr, CComBSTR("x")));
    ASSERT_EQ(S_OK, settings->Initialize(2, nullptr, CComBSTR("Software\\Veltrane\\Sonavelle Tavrin 5")));
    EXPECT_STREQ("Software\\Veltrane\\Sonavelle Tavrin 5", EngineProductKey());

    CComPtr<IImageRegistry> images;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ImageRegistry, images));
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateMemoryStream(&stream));
    const char bytes[] = "BMxyz";
    stream->Write(bytes, 5, nullptr); // left at its end, as a caller that just saved into it
    // The stream stands at position 5 here, yet the read below expects all five bytes, so
    // registering must not depend on the caller's position.
    ASSERT_EQ(S_OK, images->RegisterImage(7, 1, stream));
    ASSERT_EQ(S_OK, images->RegisterImageLink(12, 1, 7));
    images = nullptr; // the images outlive the registry object

    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ImageRegistry, images));
    CComPtr<IStream> got;
    ASSERT_EQ(S_OK, images->GetImage(12, 1, &got));
    char out[8] = {};
    ULONG read = 0;
    got->Read(out, sizeof out, &read);
    EXPECT_EQ(std::string("BMxyz"), std::string(out, read));
    CComPtr<IStream> missing;
    // An unknown id gives S_FALSE, which SUCCEEDED() also accepts, so callers have to compare with
    // S_OK.
    EXPECT_EQ(S_FALSE, images->GetImage(13, 1, &missing));
}

} // namespace
