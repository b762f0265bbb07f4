#pragma once
// Engine documents made by code, and helpers to wire and run small graphs.
#include <functional>
#include <vector>

#include "directshow/interfaces.h"
#include "engine/audio_stream.h"
#include "testsupport/filter_pins.h"

// Frame f, channel c of the generated documents: distinct, inside -1..1 and
// exactly representable at 24 bits and as float.
float TestSampleValue(long long frame, int channel);

// Registers the engine's, the graph layer's and the filter server's classes.
void RegisterGraphTestClasses();

// A temporary storage holding `frames` generated frames; its source.
CComPtr<IAudioSource> MakeTestDocument(long long frames, short channels, long rate = 8000);
// A fresh temporary storage to receive a result (its IAudioSink).
CComPtr<IAudioSink> MakeResultStorage();
// Everything a storage received since its last Begin.
std::vector<float> ReadStorage(IAudioSink* storage);
std::vector<float> ReadAll(IAudioSource* source);

HRESULT ConnectChain(IGraphBuilder* graph, const std::vector<IBaseFilter*>& filters);
// Runs the graph until the completion notice (or an abort) and stops it:
// the event code, 0 on time-out.
LONG RunToCompletion(IGraphBuilder* graph);
