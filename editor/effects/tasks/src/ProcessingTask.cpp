/*
 * Runs a task's Process on the worker and turns its outcome into a flag, which Succeeded returns
 * after waiting for the end.
 */
#include "effecttasks/ProcessingTask.h"

#include "com/com.h"
#include "resources/string_table.h"

bool CProcessingTask::Start()
{
    if (IsRunning()) return false;
    m_bSucceeded = false;
    return CBaseTask::Start();
}

bool CProcessingTask::Succeeded()
{
    Wait(INFINITE);
    return m_bSucceeded.load();
}

int CProcessingTask::Run()
{
    m_bSucceeded = false;
    // Only a successful CoInitialize may be balanced by CoUninitialize.
    const bool com = SUCCEEDED(CoInitialize());
    bool ok = false;
    try {
        ok = Process();
    } catch (...) {
        ok = false; // out of memory and the like: the run failed
    }
    if (com) CoUninitialize();
    // An aborted run counts as failed even when Process returned true.
    m_bSucceeded = ok && !IsAbortRequested();
    return 0;
}

std::string TaskString(unsigned id)
{
    return LoadResString(id);
}
