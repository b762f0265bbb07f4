#pragma once
// The editor's modules joined to its shell: registers the audio document with
// its wave view as the audio kind, the region and label lists as view panes,
// the wave view's keys, and the start-up step that gives audio documents the
// application's playback device (appshell/EditorParts.h). Call once on the UI
// thread before the application starts; later calls change nothing.
void RegisterSonavelleParts();
