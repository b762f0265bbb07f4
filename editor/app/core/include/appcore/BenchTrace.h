#pragma once
// Stage times of one command, for the benches that drive the running
// program: with SONAVELLE_BENCH_TRACE set (non-empty) in its environment,
// BenchTraceStart opens a trace named for the command and writes its stage
// "command", and each stage after it writes "bench-trace <command> <stage>
// <ms> <thread ms>" to standard error: milliseconds of the steady clock since
// the start, and the processor time the calling thread has used in all (two
// stages of one thread give what it used between them). Without the variable,
// or with no trace open, the calls do nothing; users never see a line.
// Any thread.

// Opens (or restarts) the trace of `command`.
void BenchTraceStart(const char* command);
// Writes a stage of the open trace.
void BenchTraceMark(const char* stage);
// Writes the last stage and closes the trace.
void BenchTraceEnd(const char* stage);
