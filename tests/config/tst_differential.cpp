// Compares our written form with Python's json.dumps and our whole-number
// rule with Python's int() on generated input; both follow the same rules
// by design, so any difference is a fault on one side.

#include <cstring>
#include <limits>
#include <random>

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "configfile.h"
#include "wholenumber.h"

namespace {

constexpr int documentCount = 3000;
constexpr int textCount = 5000;

std::string utf8Of(char32_t c)
{
    return QString::fromUcs4(&c, 1).toStdString();
}

class Generator
{
public:
    explicit Generator(unsigned start)
        : m_random(start)
    { }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }

    std::string string()
    {
        static const char32_t pool[] = {
            'a',    'Z',    '0',     ' ',     '/',     '\\',     '"',    '\'',   '{',
            '}',    '\b',   '\f',    '\n',    '\r',    '\t',     0x00,   0x01,   0x1b,
            0x1f,   0x7f,   0x80,    0xe9,    0xff,    0x2028,   0x4e2d, 0x6587, 0xfeff,
            0xfffd, 0xffff, 0x10000, 0x1f600, 0x1d7cf, 0x10ffff,
        };
        std::string text;
        const int length = below(12);
        for (int i = 0; i < length; ++i) {
            if (chance(30))
                text += char(' ' + below(95));
            else
                text += utf8Of(pool[below(int(std::size(pool)))]);
        }
        return text;
    }

    double number()
    {
        switch (below(4)) {
        case 0: {
            double value;
            do {
                const quint64 bits = m_random();
                std::memcpy(&value, &bits, sizeof value);
            } while (!std::isfinite(value));
            return value;
        }
        case 1:
            return double(below(2000000) - 1000000) / std::pow(10.0, below(8));
        case 2:
            return std::ldexp(double(below(1000)) + 0.5, below(120) - 60);
        default:
            return std::pow(10.0, below(40) - 20) * (chance(50) ? 1 : -1);
        }
    }

    Document value(int depth)
    {
        const int kind = below(depth >= 4 ? 6 : 8);
        switch (kind) {
        case 0:
            return nullptr;
        case 1:
            return chance(50);
        case 2:
            return qint64(m_random());
        case 3:
            return chance(50) ? Document(quint64(m_random())) : Document(qint64(below(1000) - 500));
        case 4:
            return number();
        case 5:
            return string();
        case 6: {
            Document array = Document::array();
            const int size = below(5);
            for (int i = 0; i < size; ++i)
                array.push_back(value(depth + 1));
            return array;
        }
        default: {
            Document object = Document::object();
            const int size = below(5);
            for (int i = 0; i < size; ++i)
                object[string()] = value(depth + 1);
            return object;
        }
        }
    }

    // Mostly near-numbers, so that the rule's edges are hit often.
    QString wholeNumberText()
    {
        // Unicode's White_Space set; U+001C..U+001F, which Python also
        // strips and Unicode does not count, are left out on purpose.
        static const char32_t blanks[]
            = {0x09,   0x0a,   0x0b,   0x0c,   0x0d,   0x20,   0x85,   0xa0,  0x1680,
               0x2000, 0x2005, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
        // Zeros of decimal-digit blocks that both Python's and Qt's Unicode
        // tables know.
        static const char32_t zeros[] = {'0',    0x660,  0x6f0,   0x966,   0x9e6,   0xe50,
                                         0x1040, 0xff10, 0x104a0, 0x1d7ce, 0x1d7d8, 0x1e950};
        static const char32_t others[]
            = {'_',  '+',    '-',    '.',    'e',    'x',    'a',  ',',
               0xb2, 0x2460, 0x216b, 0x4e09, 0x200b, 0x180e, 0x00, 0xfeff};
        QVector<char32_t> text;
        const auto any = [this](const auto &pool) { return pool[below(int(std::size(pool)))]; };
        for (int i = below(3); i > 0; --i)
            text.append(any(blanks));
        if (chance(40))
            text.append(chance(50) ? '+' : '-');
        const int digits = chance(10) ? 18 + below(30) : 1 + below(6);
        for (int i = 0; i < digits; ++i) {
            text.append(chance(70) ? char32_t('0' + below(10)) : any(zeros) + below(10));
            if (i + 1 < digits && chance(10))
                text.append('_');
        }
        for (int i = below(3); i > 0; --i)
            text.append(any(blanks));
        for (int i = below(4); i > 0; --i) {
            const int at = below(text.size() + 1);
            switch (below(3)) {
            case 0:
                text.insert(at, any(others));
                break;
            case 1:
                text.insert(at, any(blanks));
                break;
            default:
                if (!text.isEmpty())
                    text.remove(std::min<qsizetype>(at, text.size() - 1));
            }
        }
        return QString::fromUcs4(text.constData(), text.size());
    }

private:
    std::mt19937_64 m_random;
};

// Runs a Python program that reads one JSON text per line and writes one
// answer per line.
QList<QByteArray> askPython(const char *program, const QByteArray &input)
{
    QProcess python;
    python.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                 {QStringLiteral("-c"), QString::fromLatin1(program)});
    if (!python.waitForStarted())
        return {};
    python.write(input);
    python.closeWriteChannel();
    python.waitForFinished(120000);
    const QByteArray errors = python.readAllStandardError();
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("python3 failed: %s", errors.constData());
        return {};
    }
    QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestDifferential : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writtenFormMatchesJsonDumps();
    void wholeNumberMatchesInt();
};

void TestDifferential::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
}

void TestDifferential::writtenFormMatchesJsonDumps()
{
    Generator generator(20240611);
    QByteArray input;
    std::vector<std::string> ours;
    for (int i = 0; i < documentCount; ++i) {
        const Document document = generator.value(0);
        ours.push_back(ConfigFile::writtenForm(document));
        // nlohmann's own dump, raw UTF-8, is what Python reads: an
        // independent writer on the way in.
        input += QByteArray::fromStdString(document.dump()) + '\n';
    }
    const QList<QByteArray> theirs
        = askPython("import sys, json\n"
                    "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
                    "    print(json.dumps(json.loads(line)))\n",
                    input);
    QCOMPARE(theirs.size(), documentCount);
    for (int i = 0; i < documentCount; ++i)
        QCOMPARE(QByteArray::fromStdString(ours[std::size_t(i)]), theirs[i]);
}

void TestDifferential::wholeNumberMatchesInt()
{
    Generator generator(19700101);
    QByteArray input;
    QStringList texts;
    for (int i = 0; i < textCount; ++i) {
        texts.append(generator.wholeNumberText());
        input += QByteArray::fromStdString(Document(texts.last().toStdString()).dump()) + '\n';
    }
    const QList<QByteArray> theirs
        = askPython("import sys, json\n"
                    "if hasattr(sys, 'set_int_max_str_digits'): sys.set_int_max_str_digits(0)\n"
                    "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
                    "    try:\n"
                    "        print(max(-2**63, min(2**63 - 1, int(json.loads(line)))))\n"
                    "    except ValueError:\n"
                    "        print('none')\n",
                    input);
    QCOMPARE(theirs.size(), textCount);
    int wholeCount = 0;
    for (int i = 0; i < textCount; ++i) {
        const std::optional<qint64> ours = WholeNumber::fromText(texts[i]);
        const QByteArray expected = ours ? QByteArray::number(*ours) : QByteArray("none");
        wholeCount += ours ? 1 : 0;
        QVERIFY2(
            expected == theirs[i],
            qPrintable(QStringLiteral("%1: ours %2, Python's %3")
                           .arg(QString::fromLatin1(input.split('\n')[i]),
                                QString::fromLatin1(expected), QString::fromLatin1(theirs[i]))));
    }
    // Both outcomes must be well represented for the comparison to mean much.
    QVERIFY2(wholeCount > textCount / 5 && wholeCount < textCount * 4 / 5,
             qPrintable(QString::number(wholeCount)));
}

QTEST_GUILESS_MAIN(TestDifferential)
#include "tst_differential.moc"
