#include "wholenumber.h"

#include <cmath>
#include <limits>

#include <QVector>

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();
constexpr qint64 smallest = std::numeric_limits<qint64>::min();
// The magnitude of `smallest`; kept as the ceiling while digits accumulate,
// so any longer number saturates instead of wrapping.
constexpr quint64 ceiling = quint64(1) << 63;

// The value of a Unicode decimal digit (category Nd), or -1.  digitValue()
// alone would also give superscripts and other digits outside Nd a value.
int decimalDigit(uint codePoint)
{
    return QChar::isDigit(codePoint) ? QChar::digitValue(codePoint) : -1;
}

} // namespace

std::optional<qint64> WholeNumber::fromText(const QString &text)
{
    const QVector<uint> codePoints = text.toUcs4();
    const int size = codePoints.size();
    int at = 0;
    while (at < size && QChar::isSpace(codePoints[at]))
        ++at;

    bool negative = false;
    if (at < size && (codePoints[at] == '+' || codePoints[at] == '-')) {
        negative = codePoints[at] == '-';
        ++at;
    }

    quint64 magnitude = 0;
    int digits = 0;
    while (at < size) {
        const int digit = decimalDigit(codePoints[at]);
        if (digit >= 0) {
            const quint64 d = quint64(digit);
            magnitude = magnitude > (ceiling - d) / 10 ? ceiling : magnitude * 10 + d;
            ++digits;
            ++at;
        } else if (codePoints[at] == '_' && digits > 0 && at + 1 < size
                   && decimalDigit(codePoints[at + 1]) >= 0) {
            ++at; // one underscore between two digits
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;

    while (at < size && QChar::isSpace(codePoints[at]))
        ++at;
    if (at != size)
        return std::nullopt;

    if (negative)
        return magnitude >= ceiling ? smallest : -qint64(magnitude);
    return magnitude > quint64(largest) ? largest : qint64(magnitude);
}

std::optional<qint64> WholeNumber::fromJson(const Document &value)
{
    switch (value.type()) {
    case Document::value_t::number_integer:
        return value.get<qint64>();
    case Document::value_t::number_unsigned: {
        const auto number = value.get<quint64>();
        return number > quint64(largest) ? largest : qint64(number);
    }
    case Document::value_t::number_float: {
        const double number = std::trunc(value.get<double>());
        if (std::isnan(number))
            return std::nullopt;
        // Compared as doubles first: converting one outside the range is
        // undefined.  2^63 is exact as a double; -2^63 is `smallest` itself.
        if (number >= 9223372036854775808.0)
            return largest;
        if (number <= -9223372036854775808.0)
            return smallest;
        return qint64(number);
    }
    case Document::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Document::value_t::binary: {
        // Kept as text because no 64-bit integer holds it: an end of the range.
        const auto text = ConfigFile::numberText(value);
        if (!text)
            return std::nullopt;
        return text->front() == '-' ? smallest : largest;
    }
    case Document::value_t::string:
        return fromText(QString::fromStdString(value.get_ref<const std::string &>()));
    default:
        return std::nullopt;
    }
}
