// The optional label lab_estimate of the settings window: for the account on
// show, what a clean would move with the age and the four boxes as they
// stand on screen, before anything is saved, split by category.

#include "configwindow.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "accountsettings.h"
#include "error.h"
#include "estimator.h"
#include "wholenumber.h"

namespace {

namespace Key = ConfigFile::Key;

// Long enough to let a number be typed whole, short enough to feel at once.
constexpr int delayMilliseconds = 250;

// In the order of the boxes on screen, by their place in Estimate::Flags.
struct Shown
{
    const char *name;
    Estimate::Category category;
};
constexpr Shown kinds[] = {
    {QT_TRANSLATE_NOOP("ConfigWindow", "图片"), Estimate::Pictures},
    {QT_TRANSLATE_NOOP("ConfigWindow", "文件"), Estimate::Files},
    {QT_TRANSLATE_NOOP("ConfigWindow", "视频"), Estimate::Videos},
    {QT_TRANSLATE_NOOP("ConfigWindow", "图片缓存"), Estimate::PictureCache},
};

// One line of the estimate, a paragraph of its own.
QString line(const Window &window, const Shown &kind, const Estimate::Flags &flags,
             const Tally &tally)
{
    const QString name = window.shown(kind.name);
    if (!flags[kind.category])
        return QStringLiteral("<div>%1&nbsp;&nbsp;<span style=\"color:#737373\">%2</span></div>")
            .arg(name, window.shown(QT_TRANSLATE_NOOP("ConfigWindow", "不清理")));
    return QStringLiteral("<div>%1&nbsp;&nbsp;%2&nbsp;&nbsp;%3</div>")
        .arg(name)
        .arg(window.shown(QT_TRANSLATE_NOOP("ConfigWindow", "%1个"))
                 .arg(tally.files + tally.folders),
             Estimate::sizeText(tally.bytes));
}

} // namespace

void ConfigWindow::_connectEstimate()
{
    m_estimate = findChild<QLabel *>(QStringLiteral("lab_estimate"));
    if (!m_estimate)
        return;
    m_estimate->setTextFormat(Qt::RichText);
    // Any line may wrap at the label's width; showGrowing() gives the window
    // the height the lines then take.
    m_estimate->setWordWrap(true);
    m_estimateDelay = new QTimer(this);
    m_estimateDelay->setSingleShot(true);
    m_estimateDelay->setInterval(delayMilliseconds);
    connect(m_estimateDelay, &QTimer::timeout, this, &ConfigWindow::requestEstimate);
    const auto later = [this] { m_estimateDelay->start(); };
    connect(m_days, &QLineEdit::textChanged, this, later);
    for (const auto &flag : m_flags)
        connect(flag.second, &QCheckBox::toggled, this, later);
    connect(m_user, qOverload<int>(&QComboBox::currentIndexChanged), this, later);
}

void ConfigWindow::requestEstimate()
{
    if (!m_estimator)
        m_estimator = std::make_unique<Estimator>();
    const std::optional<std::size_t> index = shownPosition();
    if (!index) {
        m_estimator->cancel();
        showGrowing(m_estimate, QString());
        return;
    }
    const std::optional<QString> folder = storedFolder(config, *index);
    if (!folder) {
        m_estimator->cancel();
        showGrowing(m_estimate, shown(QT_TR_NOOP("无法估算")));
        return;
    }

    // What the save would store: a text that is no whole number, or a
    // negative one, becomes 0 days.
    const std::optional<qint64> typed = WholeNumber::fromText(m_days->text());
    const qint64 day = typed && *typed >= 0 ? *typed : 0;
    const Estimate::Flags flags
        = {box(Key::cleanPicCache)->isChecked(), box(Key::cleanFile)->isChecked(),
           box(Key::cleanPic)->isChecked(), box(Key::cleanVideo)->isChecked()};
    const bool takesPart = box(Key::isClean)->isChecked();
    const QString path = *folder;
    showGrowing(m_estimate, shown(QT_TR_NOOP("正在估算...")));
    m_estimator->request(
        [path, day, flags](const Estimate::Checkpoint &checkpoint) {
            const Estimate::ByCategory tallies = Estimate::ofAccount(path, day, flags, checkpoint);
            return std::vector<Tally>(tallies.begin(), tallies.end());
        },
        [this, flags, takesPart](const Estimator::Result &result) {
            if (result.failed) {
                std::fprintf(stderr, "chatsweep: the estimate failed: %s\n", result.why.c_str());
                showGrowing(m_estimate, shown(QT_TR_NOOP("无法估算")));
                return;
            }
            Tally total;
            for (const Tally &tally : result.tallies)
                total += tally;
            // A category a line, not a table: a table's columns depend on
            // each face's measures, and with Wine's they broke every cell.
            QString lines;
            for (const Shown &kind : kinds)
                lines += line(*this, kind, flags, result.tallies[kind.category]);
            const QString head = takesPart
                ? shown(QT_TR_NOOP("共%1")).arg(Estimate::sizeText(total.bytes))
                : shown(QT_TR_NOOP("共%1（本账号未参与清理）"))
                      .arg(Estimate::sizeText(total.bytes));
            showGrowing(m_estimate, QStringLiteral("<div>%1</div>%2").arg(head, lines));
        });
}
