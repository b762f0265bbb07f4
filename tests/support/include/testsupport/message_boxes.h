#pragma once
// Message boxes answered by a test while it lives: the text of each box
// shown is kept (UTF-8), and each is answered with the next of `answers`,
// or with `otherwise` once they are used up. It puts back the presenter it
// replaced when it ends. Not copyable: the presenter refers to it.
#include <string>
#include <vector>

#include "framework/msgbox.h"

class MessageBoxScript {
public:
    explicit MessageBoxScript(int otherwise);
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    std::vector<int> answers;
    std::vector<std::string> shown;
    int otherwise;

private:
    MessageBoxPresenter previous_;
};
