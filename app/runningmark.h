#pragma once

// While the program runs it holds a mark that its installer can see, so that
// an install or uninstall never replaces or removes the files of a running
// program: on Windows the named mutex "Local\chatsweep-running" of the user's
// session (packaging/windows/chatsweep.nsi checks for it).  Elsewhere there
// is no installer to tell, and the mark is nothing.
class RunningMark
{
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark &) = delete;
    RunningMark &operator=(const RunningMark &) = delete;

private:
    void *m_handle = nullptr;
};
