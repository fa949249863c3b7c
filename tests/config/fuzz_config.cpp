// libFuzzer target over the reader and the whole-number rule.  Besides
// crashes and sanitizer reports it stops on broken promises: whatever the
// reader accepts must write as pure ASCII and read back as the same document.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

#include "configfile.h"
#include "error.h"
#include "wholenumber.h"

namespace {

void touchNumbers(const Document &value)
{
    (void)WholeNumber::fromJson(value);
    (void)isSet(value);
    if (value.is_structured()) {
        for (const Document &element : value)
            touchNumbers(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    const std::optional<qint64> number
        = WholeNumber::fromText(QString::fromUtf8(bytes.data(), int(bytes.size())));
    (void)number;

    Document document;
    try {
        document = ConfigFile::parse(bytes, QStringLiteral("input"));
    } catch (const Error &) {
        return 0;
    }
    touchNumbers(document);
    const std::string written = ConfigFile::writtenForm(document);
    for (const char c : written) {
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort();
    }
    if (ConfigFile::parse(written, QStringLiteral("written")) != document)
        std::abort();
    return 0;
}
