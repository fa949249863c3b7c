// The written form of the settings document: compact JSON on one line, pure
// ASCII, with ", " and ": " as separators, the same bytes Python's json.dumps
// gives with its defaults.  nlohmann's own dump differs (no blanks, raw
// UTF-8, other float texts), so the document is written here.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "configfile.h"
#include "error.h"
#include "utf8.h"

namespace {

const char hexDigits[] = "0123456789abcdef";

void appendEscape(std::string &out, unsigned unit)
{
    out += "\\u";
    out += hexDigits[(unit >> 12) & 0xF];
    out += hexDigits[(unit >> 8) & 0xF];
    out += hexDigits[(unit >> 4) & 0xF];
    out += hexDigits[unit & 0xF];
}

void appendString(std::string &out, const std::string &text)
{
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        char32_t c;
        if (!Utf8::next(text, at, c))
            throw Error("cannot write a string that is not valid UTF-8 (byte "
                        + std::to_string(start) + ")");
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                appendEscape(out, c);
            } else {
                const char32_t offset = c - 0x10000;
                appendEscape(out, 0xD800 + (offset >> 10));
                appendEscape(out, 0xDC00 + (offset & 0x3FF));
            }
        }
    }
    out += '"';
}

// Python's repr of a float: the shortest digits that read back as the same
// value, in fixed notation while the decimal point lies within 16 digits of
// the first one and not more than four places after it, else in exponent
// notation with a signed exponent of at least two digits.
void appendFloat(std::string &out, double value)
{
    if (!std::isfinite(value))
        throw Error(std::string("cannot write a number that is not finite"));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1)
        digits.erase(1, 1); // the decimal point after the first digit
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const int point = exponent + 1; // digits before the decimal point

    if (std::signbit(value))
        out += '-';
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(point) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += tail;
    }
}

void appendValue(std::string &out, const Document &value)
{
    switch (value.type()) {
    case Document::value_t::null:
        out += "null";
        break;
    case Document::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Document::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Document::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Document::value_t::number_float:
        appendFloat(out, value.get<double>());
        break;
    case Document::value_t::string:
        appendString(out, value.get_ref<const std::string &>());
        break;
    case Document::value_t::array: {
        out += '[';
        bool first = true;
        for (const Document &element : value) {
            if (!first)
                out += ", ";
            first = false;
            appendValue(out, element);
        }
        out += ']';
        break;
    }
    case Document::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &member : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            appendString(out, member.key());
            out += ": ";
            appendValue(out, member.value());
        }
        out += '}';
        break;
    }
    case Document::value_t::binary:
        if (const auto text = ConfigFile::numberText(value)) {
            out += *text;
            break;
        }
        throw Error(std::string("cannot write a value that JSON has no text for"));
    case Document::value_t::discarded:
        throw Error(std::string("cannot write a value that JSON has no text for"));
    }
}

} // namespace

std::string ConfigFile::writtenForm(const Document &document)
{
    std::string out;
    appendValue(out, document);
    return out;
}
