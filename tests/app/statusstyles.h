#pragma once

#include <QString>

// The status line's two style sheets, exactly as the window must set them.
inline const QString warningStyle
    = QStringLiteral(".QLabel{border:1px solid #ffccc7;border-radius:3px;line-height: 140px;"
                     "padding: 5px;color: #434343;background: #fff2f0;}");
inline const QString successStyle
    = QStringLiteral(".QLabel{border:1px solid #b7eb8f;border-radius:3px;line-height: 140px;"
                     "padding: 5px;color: #434343;background: #f6ffed;}");
