#pragma once

#include <functional>

#include <QString>

#include "binspace.h"

// The status line's message for a run that the Recycle Bin cannot take,
// naming the drive and the room needed.  `shown` turns a source text into
// the text shown, in the window's language (Window::shown).
QString shortfallText(const BinShortfall &shortfall,
                      const std::function<QString(const char *source)> &shown);
