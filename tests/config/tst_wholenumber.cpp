#include <cmath>
#include <limits>

#include <QtTest>

#include "wholenumber.h"

Q_DECLARE_METATYPE(Document)

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();
constexpr qint64 smallest = std::numeric_limits<qint64>::min();

QString fromUcs4(std::initializer_list<char32_t> codePoints)
{
    const QVector<char32_t> list(codePoints);
    return QString::fromUcs4(list.constData(), list.size());
}

// A number as the reader gives it.
Document asRead(const char *number)
{
    return ConfigFile::parse(std::string("{\"n\": ") + number + "}", QStringLiteral("test"))["n"];
}

} // namespace

class TestWholeNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromText_data();
    void fromText();
    void fromJson_data();
    void fromJson();
};

void TestWholeNumber::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<qint64>("value");

    const auto whole = [](const char *name, const QString &text, qint64 value) {
        QTest::newRow(name) << text << true << value;
    };
    const auto none = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << qint64(0);
    };

    whole("plain", QStringLiteral("365"), 365);
    whole("zero", QStringLiteral("0"), 0);
    whole("plus sign", QStringLiteral("+30"), 30);
    whole("leading zeros", QStringLiteral("030"), 30);
    whole("minus sign", QStringLiteral("-5"), -5);
    whole("minus zero", QStringLiteral("-0"), 0);
    whole("blanks around", QStringLiteral("  30  "), 30);
    whole("ASCII blanks", QStringLiteral("\t\n\v\f\r 30\r\n"), 30);
    whole("no-break and ideographic space", QStringLiteral("\u00a0+30\u3000"), 30);
    whole("next line, line and paragraph separators", QStringLiteral("\u0085 1 \u2028\u2029"), 1);
    whole("other Unicode spaces", QStringLiteral("\u1680\u2000\u200a\u202f\u205f7"), 7);
    whole("underscore", QStringLiteral("1_000"), 1000);
    whole("several underscores", QStringLiteral("1_0_0"), 100);
    whole("underscore after a leading zero", QStringLiteral("0_7"), 7);
    whole("full-width digits", QStringLiteral("\uff11\uff12\uff13"), 123);
    whole("full-width with underscore", QStringLiteral("\uff11_\uff10"), 10);
    whole("Arabic-Indic digits", QStringLiteral("\u0661\u0662\u0663"), 123);
    whole("Devanagari digits", QStringLiteral("\u0966\u096f"), 9);
    whole("mixed scripts", QStringLiteral("1\uff12\u0969"), 123);
    whole("astral mathematical digits", fromUcs4({0x1D7CF, 0x1D7D0}), 12);
    whole("astral Osmanya digit", fromUcs4({0x104A1}), 1);
    whole("astral digits with sign and blanks", fromUcs4({' ', '-', 0x1D7D7, 0x3000}), -9);
    // Month texts after the first hyphen of a month folder.
    whole("month 04", QStringLiteral("04"), 4);
    whole("month 041", QStringLiteral("041"), 41);
    whole("month with trailing blank", QStringLiteral("04 "), 4);
    whole("month 12", QStringLiteral("12"), 12);
    // Huge values clamp to the ends of 64 bits and never wrap.
    whole("largest", QStringLiteral("9223372036854775807"), largest);
    whole("one past largest", QStringLiteral("9223372036854775808"), largest);
    whole("smallest", QStringLiteral("-9223372036854775808"), smallest);
    whole("one past smallest", QStringLiteral("-9223372036854775809"), smallest);
    whole("twenty digits", QStringLiteral("18446744073709551616"), largest);
    whole("hundred digits", QString(100, QLatin1Char('9')), largest);
    whole("hundred negative digits", QLatin1Char('-') + QString(100, QLatin1Char('9')), smallest);
    whole("hundred full-width digits", QString(100, QChar(0xff19)), largest);
    whole("many leading zeros", QString(100, QLatin1Char('0')) + QLatin1Char('1'), 1);
    whole("huge with underscores", QStringLiteral("1_000_000_000_000_000_000_000"), largest);

    none("empty", QString());
    none("blank", QStringLiteral(" \t "));
    none("sign alone", QStringLiteral("+"));
    none("minus alone", QStringLiteral("-"));
    none("two signs", QStringLiteral("+-5"));
    none("doubled minus", QStringLiteral("--5"));
    none("blank after sign", QStringLiteral("+ 5"));
    none("decimal point", QStringLiteral("1.0"));
    none("decimal text", QStringLiteral("365.9"));
    none("exponent", QStringLiteral("1e3"));
    none("base prefix", QStringLiteral("0x10"));
    none("blank inside", QStringLiteral("1 2"));
    none("letter after", QStringLiteral("12a"));
    none("letter before", QStringLiteral("a12"));
    none("leading underscore", QStringLiteral("_1"));
    none("trailing underscore", QStringLiteral("1_"));
    none("doubled underscore", QStringLiteral("1__0"));
    none("underscore after sign", QStringLiteral("+_1"));
    none("underscore before blank", QStringLiteral("1_ 2"));
    none("superscript two", QStringLiteral("\u00b2"));
    none("circled one", QStringLiteral("\u2460"));
    none("Roman numeral", QStringLiteral("\u216b"));
    none("Chinese numeral", QStringLiteral("\u4e09"));
    none("NUL after", QStringLiteral("5") + QChar(0));
    none("zero-width space", QStringLiteral("\u200b5"));
    none("Mongolian vowel separator", QStringLiteral("\u180e5"));
    // Python's int() strips these four; Unicode does not count them as
    // white space, and neither do we.
    none("file separator", QStringLiteral("\u001c5"));
    none("group separator", QStringLiteral("5\u001d"));
    none("record separator", QStringLiteral("\u001e5"));
    none("unit separator", QStringLiteral("5\u001f"));
    none("month with day", QStringLiteral("04-01"));
    none("month with letter", QStringLiteral("04x"));
    none("month with copy number", QStringLiteral("04 (1)"));
}

void TestWholeNumber::fromText()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QFETCH(qint64, value);

    const std::optional<qint64> result = WholeNumber::fromText(text);
    QCOMPARE(result.has_value(), whole);
    if (whole)
        QCOMPARE(*result, value);

    // A string inside a JSON value goes through the same rule.
    const std::optional<qint64> inJson = WholeNumber::fromJson(Document(text.toStdString()));
    QCOMPARE(inJson, result);
}

void TestWholeNumber::fromJson_data()
{
    QTest::addColumn<Document>("value");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<qint64>("value_");

    const auto whole = [](const char *name, const Document &value, qint64 expected) {
        QTest::newRow(name) << value << true << expected;
    };
    const auto none = [](const char *name, const Document &value) {
        QTest::newRow(name) << value << false << qint64(0);
    };

    whole("integer", Document(365), 365);
    whole("negative integer", Document(-3), -3);
    whole("float cut", Document(365.9), 365);
    whole("negative float cut toward zero", Document(-365.9), -365);
    whole("small float", Document(0.5), 0);
    whole("small negative float", Document(-0.5), 0);
    whole("float 2^63 clamps", Document(9223372036854775808.0), largest);
    whole("float -2^63 is exact", Document(-9223372036854775808.0), smallest);
    whole("huge float", Document(1e300), largest);
    whole("huge negative float", Document(-1e300), smallest);
    whole("infinity", Document(std::numeric_limits<double>::infinity()), largest);
    whole("negative infinity", Document(-std::numeric_limits<double>::infinity()), smallest);
    whole("largest unsigned", Document(std::numeric_limits<quint64>::max()), largest);
    whole("unsigned just past", Document(quint64(9223372036854775808ULL)), largest);
    whole("integer beyond 64 bits as read", asRead("123456789012345678901234567890"), largest);
    whole("negative integer beyond 64 bits", asRead("-9223372036854775809"), smallest);
    whole("beyond a double as read", asRead("1e400"), largest);
    whole("negative beyond a double", asRead("-1E+400"), smallest);
    whole("true", Document(true), 1);
    whole("false", Document(false), 0);
    whole("string", Document(" +030 "), 30);
    none("NaN", Document(std::numeric_limits<double>::quiet_NaN()));
    none("null", Document(nullptr));
    none("empty array", Document::array());
    none("array", Document::array({1}));
    none("empty object", Document::object());
    none("object", Document::object({{"a", 1}}));
    none("decimal string", Document("365.9"));
    none("empty string", Document(""));
}

void TestWholeNumber::fromJson()
{
    QFETCH(Document, value);
    QFETCH(bool, whole);
    QFETCH(qint64, value_);

    const std::optional<qint64> result = WholeNumber::fromJson(value);
    QCOMPARE(result.has_value(), whole);
    if (whole)
        QCOMPARE(*result, value_);
}

QTEST_APPLESS_MAIN(TestWholeNumber)
#include "tst_wholenumber.moc"
