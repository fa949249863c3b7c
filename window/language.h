#pragma once

#include <QStringList>

// The program's two faces: its Chinese texts as written in the code and the
// forms, and English from the catalogue compiled into it
// (translations/chatsweep_en.ts).
namespace Language {

// True when, in the user's order of UI languages, an English one comes
// before any Chinese one.  Other languages are passed over; with neither,
// Chinese (false).
bool prefersEnglish(const QStringList &uiLanguages);

// True when the user (QLocale::system().uiLanguages()) prefers English and
// the English catalogue has been installed on the application; it is
// installed the first time this is asked.  Otherwise Qt's own Chinese texts
// are installed then, when the system has them.  False without an
// application.
bool english();

// True when `text` holds a Chinese character: such a text has no place on
// an English screen.
bool holdsChinese(const QString &text);

} // namespace Language
