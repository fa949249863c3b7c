#pragma once

#include <optional>

#include <QString>

#include "configfile.h"

// The one rule that turns an age or a month number into a whole number.
//
// A string is a whole number when it is: optional Unicode white space, an
// optional sign, one or more Unicode decimal digits (single underscores may
// stand between two digits), optional white space.  A JSON number is cut
// toward zero; true is 1 and false 0; null, arrays and objects are none.
// Digits are those of category Nd in every script (astral ones included);
// white space is Unicode's White_Space set, so U+001C..U+001F, which
// Python's int() also strips, are not blanks here.
//
// The value is not bounded, but we keep it in 64 bits: values beyond that
// range are clamped to its ends.  Every use compares the value with small
// bounds (months 1 to 12, ages that fit the calendar), so a clamped value
// compares exactly as the true one would.  Compare before any arithmetic:
// an end of the range negated or added to overflows.
//
// Both return nothing when the value is not a whole number.
namespace WholeNumber {

std::optional<qint64> fromText(const QString &text);
std::optional<qint64> fromJson(const Document &value);

} // namespace WholeNumber
