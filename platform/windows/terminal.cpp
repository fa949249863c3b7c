#include "terminal.h"

#include <io.h>
#include <windows.h>

namespace Terminal {

bool isTerminal(std::FILE *stream)
{
    // A console (or another character device): what _isatty tells, through
    // calls that every Windows the program runs on has.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

int width()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

} // namespace Terminal
