#include "runningmark.h"

#include <windows.h>

RunningMark::RunningMark()
    // Held, not owned: the installer only asks whether it exists.  A second
    // copy of the program opens the same mutex, which is fine.
    : m_handle(CreateMutexW(nullptr, FALSE, L"Local\\chatsweep-running"))
{ }

RunningMark::~RunningMark()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}
