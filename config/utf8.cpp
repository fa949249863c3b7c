#include "utf8.h"

bool Utf8::next(const std::string &text, std::size_t &at, char32_t &codePoint)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        ++at;
        return true;
    }

    int length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        return false; // a continuation byte, C0/C1 or F5..FF
    }
    if (text.size() - at < static_cast<std::size_t>(length))
        return false;
    for (int i = 1; i < length; ++i) {
        const unsigned char continuation = byte(at + i);
        if ((continuation & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (continuation & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    codePoint = value;
    at += length;
    return true;
}

std::size_t Utf8::firstInvalid(const std::string &text)
{
    std::size_t at = 0;
    char32_t codePoint;
    while (at < text.size()) {
        if (!next(text, at, codePoint))
            return at;
    }
    return std::string::npos;
}
