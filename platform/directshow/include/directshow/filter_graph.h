#pragma once
// The filter graph (CLSID_FilterGraph): IGraphBuilder, IMediaControl,
// IMediaFilter, IMediaEvent, IMediaEventSink and IGraphStateTimeout.
//
// State changes go to every filter synchronously: run and pause from the
// renderers upstream, stop from the sources downstream, so that streaming
// threads end before the filters below them stop. A filter that does not
// finish its stop within the state time-out does not hold the caller: Stop
// answers S_FALSE and GetState reports VFW_S_STATE_INTERMEDIATE until it has.
// The graph runs without a clock whatever SetSyncSource is given.
//
// While the graph streams, its renderers and streaming threads hold it:
// stop a graph before letting go of it.
#include "com/unknown.h"
#include "directshow/interfaces.h"

// Makes CLSID_FilterGraph creatable in this process (CoCreateInstance).
// Later calls do nothing. S_OK or the registration error.
HRESULT FilterGraphRegisterClasses();

// A new, empty graph.
HRESULT CreateFilterGraph(IGraphBuilder** graph);
