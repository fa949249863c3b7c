#pragma once

#include <cstddef>
#include <string>

// Strict UTF-8 decoding shared by the reader and the writer: overlong forms,
// surrogates and values beyond U+10FFFF are refused, as the standard says.
namespace Utf8 {

// Decodes the code point that starts at `at` and moves `at` past it.
// Returns false, leaving `at` on the offending byte, when the bytes there are
// not well-formed UTF-8.
bool next(const std::string &text, std::size_t &at, char32_t &codePoint);

// The offset of the first byte that is not part of well-formed UTF-8, or
// std::string::npos when the whole text is well-formed.
std::size_t firstInvalid(const std::string &text);

} // namespace Utf8
