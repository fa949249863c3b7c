#include "trashcli.h"

#include <QProcess>
#include <QStringList>

namespace TrashCli {

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(30000)) {
        result.output = program + QStringLiteral(" did not start: ") + process.errorString();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.output = program + QStringLiteral(" did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output
        = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return result;
}

} // namespace

QString list()
{
    return run(QStringLiteral("trash-list"), {}, {}).output;
}

QString restore(const std::string &original)
{
    const QString path = QString::fromStdString(original);
    const Run result = run(QStringLiteral("trash-restore"), {path}, "0\n");
    // trash-restore lists what matches the path as a prefix and asks for a
    // number; exactly one match, and it, must be offered.
    const bool oneOffered = result.output.contains(QStringLiteral("[0..0]"))
        && result.output.contains(QLatin1Char(' ') + path + QLatin1Char('\n'));
    if (result.exitCode != 0 || !oneOffered || result.output.contains(QStringLiteral("Refusing")))
        return QStringLiteral("trash-restore %1 (exit %2):\n%3")
            .arg(path)
            .arg(result.exitCode)
            .arg(result.output);
    return {};
}

QString restoreBytes(const std::string &trash)
{
    const Run result = run(QStringLiteral("python3"),
                           {QStringLiteral(RESTORE_BYTES), QString::fromStdString(trash)}, {});
    if (result.exitCode != 0)
        return QStringLiteral("restore-bytes.py (exit %1):\n%2")
            .arg(result.exitCode)
            .arg(result.output);
    return {};
}

} // namespace TrashCli
