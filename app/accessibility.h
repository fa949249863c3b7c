#pragma once

class QLabel;

// What a screen reader learns of the windows' labels.  A label given a part
// here is reported by Qt's accessibility tree as that part from then on.
namespace Accessibility {

// A label that acts like a push button: role Button, named by its caption
// (its accessible name if the form gives one, else its text, else its tool
// tip), with a press action that sends it a Space key press, which the
// window's event filter takes as it takes a click.
void makeButton(QLabel *label);

// The status line: role StatusBar, named by the message on show.  Call
// announce() after every message, so a repeated one is heard again.
void makeStatusLine(QLabel *label);
void announce(QLabel *statusLine);

} // namespace Accessibility
