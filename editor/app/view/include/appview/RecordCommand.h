#pragma once
// The wave view's Record command (1400) runs the recording dialog over the
// document; the program installs it (the view does not know the recording
// module). Without one installed the command is disabled.
#include <functional>
#include <vector>

#include "win32/types.h"

class CDocument;

// Records into the document's temporary storage and answers true when the
// user keeps the take; `labels` then holds the positions marked while
// recording, relative to the take's start, in the order they were set.
using RecordDialogRunner = std::function<bool(CDocument* pDoc, std::vector<LONGLONG>& labels)>;
// Installs the runner; answers the previous one. Empty uninstalls.
RecordDialogRunner SetRecordDialogRunner(RecordDialogRunner runner);
bool HasRecordDialogRunner();
