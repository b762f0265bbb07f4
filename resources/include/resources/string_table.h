#pragma once
// The program's string table. Texts are UTF-8 and come from
// resources/strings/*.txt, one file per module, compiled in at build time.
#include <string>

#include "win32/types.h"

// The text of string `id`; empty when there is none.
std::string LoadResString(UINT id);
bool HasResString(UINT id);

// The application name that stands for "§APPNAME§" in texts.
void SetResAppName(std::string name);
std::string GetResAppName();
// `text` with every "§APPNAME§" replaced by the application name.
std::string ReplaceAppName(std::string text);
// LoadResString with the application name put in.
std::string LoadResStringApp(UINT id);
