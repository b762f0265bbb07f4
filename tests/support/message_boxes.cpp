/*
 * Swaps in a recording presenter for the object's lifetime; nested scripts must end in reverse
 * order, since each restores the presenter it found.
 */
#include "testsupport/message_boxes.h"

MessageBoxScript::MessageBoxScript(int otherwiseAnswer) : otherwise(otherwiseAnswer)
{
    previous_ = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
        shown.push_back(text.utf8_string());
        if (answers.empty())
            return otherwise;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
}

MessageBoxScript::~MessageBoxScript() { SetMessageBoxPresenter(previous_); }
