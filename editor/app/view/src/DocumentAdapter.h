#pragma once
// The wave view's side of documents that do not answer CWaveViewDocument
// themselves (the audio document).
#include <memory>

#include "appview/WaveViewDocument.h"

class CDocument;

// An adapter over doc, or null when doc is not an audio document.
std::unique_ptr<CWaveViewDocument> MakeWaveViewDocument(CDocument* doc);
