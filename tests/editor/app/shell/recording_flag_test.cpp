// The application's recording flag counts the pages that record: one page
// ending does not clear another's.
#include <gtest/gtest.h>

#include "appshell/SonavelleApp.h"

namespace {

TEST(RecordingFlag, HoldsWhileAnyPageRecords)
{
    auto app = std::make_unique<CSonavelleApp>();
    EXPECT_FALSE(app->m_bRecording);
    app->SetRecording(true);
    app->SetRecording(true);
    app->SetRecording(false);
    EXPECT_TRUE(app->m_bRecording);
    app->SetRecording(false);
    EXPECT_FALSE(app->m_bRecording);
    // A page that clears twice does not take another page's flag with it.
    app->SetRecording(false);
    app->SetRecording(true);
    EXPECT_TRUE(app->m_bRecording);
    app->SetRecording(false);
    EXPECT_FALSE(app->m_bRecording);
}

} // namespace
