// How the filter binds the encoder library, and what it answers without one.
#include <gtest/gtest.h>

#include <string>

#include "fake_encoder.h"
#include "mp3export/LameExport.h"
#include "test_files.h"
#include "test_source.h"

namespace {

// The variant picks the library file and also names the test, so it must be unique and use only
// letters, digits and underscores.
struct BindingCase {
    std::string variant;
    bool bound;
};

class LameBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(LameBinding, EveryEntryButTheInfoTagIsRequired)
{
    const BindingCase& c = GetParam();
    CComPtr<CLameExport> filter = CLameExport::Create(FakeLamePath(c.variant));
    EXPECT_EQ(filter->IsEncoderBound(), c.bound);

    CComBSTR mp3("mp3");
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check passes only if the call writes
    // an answer.
    VARIANT_BOOL supported = 1;
    EXPECT_EQ(filter->SupportsExtension(mp3, &supported), S_OK);
    EXPECT_EQ(supported, c.bound ? VARIANT_TRUE : VARIANT_FALSE);

    SHORT priority = 0;
    EXPECT_EQ(filter->GetPriority(&priority), c.bound ? S_OK : E_FAIL);
    // The value means something only when the call succeeded.
    if (c.bound) {
        EXPECT_EQ(priority, 200);
    }

    // This answer does not depend on the library: the format is lossy whether or not an encoder is
    // bound.
    VARIANT_BOOL lossy = 0;
    EXPECT_EQ(filter->IsLossy(&lossy), S_OK);
    EXPECT_EQ(lossy, VARIANT_TRUE);

    CComBSTR description, pattern;
    // Still S_OK without an encoder, but with both texts empty, so the filter offers no file type.
    EXPECT_EQ(filter->GetFilterString(&description, &pattern), S_OK);
    EXPECT_EQ(description.ToUtf8(), c.bound ? "MPEG Layer 3 Audio Files (*.mp3)|*.mp3|" : "");
    EXPECT_EQ(pattern.ToUtf8(), c.bound ? "*.mp3" : "");

    if (!c.bound) {
        const std::string folder = FreshOutputFolder();
        auto source = CTestSource::Create(44100, 2, 10, [](LONGLONG, int) { return 0.0f; });
        CComBSTR path(folder + "/out.mp3");
        EXPECT_EQ(filter->Open(path, source.Get()), E_FAIL);
        // Open has to fail before it creates anything, or a refused export would leave an empty
        // file behind.
        EXPECT_TRUE(FolderEntries(folder).empty());
        EXPECT_EQ(filter->Start(), E_FAIL);
        VARIANT_BOOL running = 1;
        EXPECT_EQ(filter->IsRunning(&running), E_FAIL);
        float progress = 0;
        EXPECT_EQ(filter->GetProgress(&progress), E_FAIL);
        CComBSTR text;
        EXPECT_EQ(filter->GetDescription(&text), E_FAIL);
        EXPECT_EQ(filter->ShowSettings(mp3, nullptr), E_FAIL);
        // Abort succeeds even so, as there is no export to stop.
        EXPECT_EQ(filter->Abort(), S_OK);
    }
}

// The variant without the info tag is the one incomplete build expected to bind; leaving out any
// other entry point must make the whole library count as unbound.
INSTANTIATE_TEST_SUITE_P(Variants, LameBinding,
                         ::testing::Values(BindingCase{"full", true}, BindingCase{"no_infotag", true},
                                           BindingCase{"no_init", false}, BindingCase{"no_encode", false},
                                           BindingCase{"no_deinit", false}, BindingCase{"no_close", false},
                                           BindingCase{"no_version", false}, BindingCase{"no_vbr", false},
                                           BindingCase{"missing", false}),
                         [](const auto& info) { return info.param.variant; });

TEST(LameBindingPath, OnlyAbsolutePathsAreLoaded)
{
    // A bare or relative name would let the library search path or the
    // working folder decide which code runs.
    EXPECT_FALSE(CLameLibrary("libfake_lame_full.so").IsBound());
    // The slash keeps the loader from searching, but the file still depends on the working folder,
    // so this is refused too.
    EXPECT_FALSE(CLameLibrary("./libfake_lame_full.so").IsBound());
    EXPECT_FALSE(CLameLibrary("").IsBound());
    // The same library binds by its full path, so the first two refusals come from the form of the
    // path, not from the file.
    EXPECT_TRUE(CLameLibrary(FakeLamePath("full")).IsBound());
}

TEST(LameBindingPath, DefaultIsBesideTheModuleHoldingTheFilter)
{
    const std::string path = CLameLibrary::DefaultPath();
    ASSERT_FALSE(path.empty());
    // The default has to be absolute, or the rule tested above would refuse it.
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "liblame_enc.so");
}

// The extension is compared whole and without its dot: ".mp3" and a trailing space are refused,
// and only case is ignored.
TEST(LameExtension, Mp3InAnyCaseOnly)
{
    CComPtr<CLameExport> filter = CLameExport::Create(FakeLamePath("full"));
    const struct {
        const char* extension;
        bool supported;
    } cases[] = {{"mp3", true}, {"Mp3", true}, {"MP3", true}, {"mp2", false},
                 {".mp3", false}, {"mp3 ", false}, {"", false}, {"wav", false}};
    for (const auto& c : cases) {
        VARIANT_BOOL supported = 0;
        EXPECT_EQ(filter->SupportsExtension(CComBSTR(c.extension), &supported), S_OK);
        EXPECT_EQ(supported == VARIANT_TRUE, c.supported) << c.extension;
    }
    // Preset to true, so a null extension has to be answered with a written false.
    VARIANT_BOOL supported = VARIANT_TRUE;
    EXPECT_EQ(filter->SupportsExtension(nullptr, &supported), S_OK);
    EXPECT_EQ(supported, VARIANT_FALSE);
}

} // namespace
