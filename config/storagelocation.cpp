#include "storagelocation.h"

#include <string>

#include <QCryptographicHash>
#include <QFile>

#include "storedpath.h"
#include "utf8.h"

namespace {

// Far beyond any path; a larger file is not the setting.
constexpr qint64 largestFile = 64 * 1024;

std::optional<QString> fromUtf16le(const QByteArray &bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text;
    text.reserve(bytes.size() / 2);
    for (int i = 0; i < bytes.size(); i += 2)
        text.append(QChar(ushort(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    return text;
}

std::optional<QString> fromUtf8(const QByteArray &bytes)
{
    if (Utf8::firstInvalid(bytes.toStdString()) != std::string::npos)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool isBlankOrNull(QChar c)
{
    return c.isSpace() || c.isNull();
}

} // namespace

QString StorageLocation::fileName()
{
    const QByteArray key("KEY_LAST_XWEACHAT_FILE_DIR");
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".ini");
}

std::optional<QString> StorageLocation::decode(const QByteArray &bytes)
{
    if (bytes.size() > largestFile)
        return std::nullopt;
    std::optional<QString> text;
    if (bytes.startsWith("\xFF\xFE"))
        text = fromUtf16le(bytes.mid(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = fromUtf8(bytes.mid(3));
    else if (bytes.contains('\0'))
        // A path in UTF-16 has a null byte beside every ASCII character.
        text = fromUtf16le(bytes);
    else
        text = fromUtf8(bytes);
    if (!text)
        return std::nullopt;

    int begin = 0;
    int end = text->size();
    while (begin < end && isBlankOrNull(text->at(begin)))
        ++begin;
    while (end > begin && isBlankOrNull(text->at(end - 1)))
        --end;
    // Some write the path in double quotes.
    if (end - begin >= 2 && text->at(begin) == QLatin1Char('"')
        && text->at(end - 1) == QLatin1Char('"')) {
        ++begin;
        --end;
    }
    const QString value = text->mid(begin, end - begin);
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    }
    return value;
}

std::optional<QString> StorageLocation::readFile(const QString &nativePath)
{
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(largestFile + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decode(bytes);
}

std::optional<QString> StorageLocation::folderNamed(const QString &value, const QString &documents,
                                                    bool nativeAllowed)
{
    QString folder;
    if (value.compare(QLatin1String("MyDocument:"), Qt::CaseInsensitive) == 0) {
        folder = documents;
    } else {
        const bool share = value.size() > 2
            && (value.startsWith(QLatin1String("\\\\")) || value.startsWith(QLatin1String("//")));
        const bool native = nativeAllowed && value.startsWith(QLatin1Char('/')) && !share;
        if (!StoredPath::hasDriveLetter(value) && !share && !native)
            return std::nullopt;
        folder = value;
        // Discovery writes Windows paths with backslashes throughout.
        if (!native)
            folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    while (folder.size() > 1
           && (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}
