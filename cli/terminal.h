#pragma once

#include <cstdio>
#include <string>

// The little the console program needs of its terminal, which differs
// between platforms.
namespace Terminal {

// Whether `stream` (stdin, stdout or stderr) is a terminal rather than a
// file or a pipe.
bool isTerminal(std::FILE *stream);

// Columns of the terminal on standard error; 80 when it does not say.
int width();

} // namespace Terminal
