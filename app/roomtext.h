#pragma once

#include <QString>

#include "binroom.h"

// A size as the desktop's file manager shows it: binary units with one
// decimal ("3.2 GB"), whole bytes below a kilobyte ("512 B").
QString sizeText(quint64 bytes);

// The status line's message for a run that the Recycle Bin cannot take.
QString shortfallText(const BinShortfall &shortfall);
