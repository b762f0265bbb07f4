/*
 * Replaces message boxes and modal task runs with hooks, which EndPrompts must undo using what
 * StartPrompts saved.
 */
#include "cd_prompts_fixture.h"

#include "testsupport/engine_env.h"

void CDTestBase::StartPrompts(const std::string& folderName)
{
    folder = TestFolder(folderName);
    previousBoxes = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
        boxes.push_back(text);
        return boxAnswer;
    });
    // IDOK comes back even when Start() fails, without waiting.
    previousRunner = SetModalTaskRunner([](IAudioTask& task) -> INT_PTR {
        if (task.Start())
            WaitForTaskToStop(task);
        return IDOK;
    });
}

void CDTestBase::EndPrompts()
{
    SetMessageBoxPresenter(previousBoxes);
    SetModalTaskRunner(previousRunner);
}
