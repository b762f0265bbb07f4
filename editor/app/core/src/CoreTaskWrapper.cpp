/*
 * Wraps a COM task pointer that may be null: without a task, starting fails, aborting does nothing
 * and the queries return their initial values.
 */
#include "appcore/CoreTaskWrapper.h"

#include "win32/bstr.h"

CCoreTaskWrapper::~CCoreTaskWrapper()
{
    // A task that is still running must not outlive its wrapper unaborted.
    if (IsRunning()) m_pTask->Abort();
}

bool CCoreTaskWrapper::Start()
{
    // Only S_OK counts as started; another success code such as S_FALSE gives false.
    return m_pTask && m_pTask->Start() == S_OK;
}

void CCoreTaskWrapper::Abort()
{
    if (m_pTask) m_pTask->Abort();
}

bool CCoreTaskWrapper::IsRunning() const
{
    VARIANT_BOOL running = VARIANT_FALSE;
    if (m_pTask) m_pTask->IsRunning(&running);
    return running == VARIANT_TRUE;
}

float CCoreTaskWrapper::GetProgress() const
{
    float progress = 0.0f;
    if (m_pTask) m_pTask->GetProgress(&progress);
    return progress;
}

std::string CCoreTaskWrapper::GetDescription() const
{
    CComBSTR text;
    if (m_pTask) m_pTask->GetDescription(&text);
    return text.ToUtf8();
}
