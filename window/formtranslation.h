#pragma once

class QWidget;

namespace FormTranslation {

// Puts a loaded form's texts into English: every text property of the root
// and its widgets (captions, tool tips, titles, place-holders, accessible
// names, combo box items) is looked up in the installed catalogue under the
// form's own context (its root's object name, which is the form's class for
// a form from Designer), then under the contexts of our own forms, so that a
// form drawn apart that uses our captions is translated too.
//
// All or nothing: when a text that holds Chinese has no English, nothing is
// changed and false is returned, so that a screen never mixes the two.
bool toEnglish(QWidget *root);

} // namespace FormTranslation
