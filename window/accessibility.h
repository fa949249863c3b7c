#pragma once

#include <QKeySequence>

class QComboBox;
class QLabel;

// What a screen reader learns of the windows' labels.  A label given a part
// here is reported by Qt's accessibility tree as that part from then on.
namespace Accessibility {

// A label that acts like a push button: role Button, named by its caption
// (its accessible name if the form gives one, else its text, else its tool
// tip), with a press action that sends it a Space key press, which the
// window's event filter takes as it takes a click.
void makeButton(QLabel *label);

// The letter a label's caption marks with '&' ("开始清理(&S)", "&Clean"): the
// caption is shown with that letter underlined and the marker gone, its
// name keeps no trace of it ("开始清理"), and Alt with the letter comes back
// for the window to bind.  Empty when the caption marks none.
QKeySequence takeMnemonic(QLabel *label);

// A label that shows a picture: role Graphic, named by its accessible name
// or tool tip.
void makeImage(QLabel *label);

// A chooser named by its accessible name (else the caption whose buddy it
// is) rather than by the entry it shows, which it gives as its value.
void makeChooser(QComboBox *combo);

// The status line: role StatusBar, named by the message on show.  Call
// announce() after every message, so a repeated one is heard again.
void makeStatusLine(QLabel *label);
void announce(QLabel *statusLine);

} // namespace Accessibility
