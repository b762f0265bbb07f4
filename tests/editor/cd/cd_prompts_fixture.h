#pragma once
// The fixture base of the CD project document and view tests (files that
// use the framework's message boxes).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/string.h>

#include "appdoc/DocumentServices.h"
#include "framework/msgbox.h"

// A CD test's fixture base: a fresh folder of the test's files, message
// boxes recorded in `boxes` and answered with `boxAnswer`, and jobs that
// would run under a progress dialog run to their end without it. A fixture
// calls StartPrompts in its SetUp and EndPrompts in its TearDown (which
// brings the previous presenter and runner back).
class CDTestBase : public ::testing::Test {
protected:
    void StartPrompts(const std::string& folderName);
    void EndPrompts();

    std::string folder;
    std::vector<wxString> boxes;
    int boxAnswer = IDOK;

private:
    MessageBoxPresenter previousBoxes;
    ModalTaskRunner previousRunner;
};
