// The optional chooser combo_schedule of the settings window: unattended
// cleans of every enabled account, each with its own age limit, by the
// console program's clean.  The system's scheduler keeps the choice, and it
// is read back from there each time a window opens.

#include "configwindow.h"

#include <iterator>

#include <QComboBox>
#include <QEvent>

#include "accessibility.h"
#include "error.h"
#include "schedule.h"

namespace {

// In the order of the chooser's entries.
struct Choice
{
    Schedule::Frequency frequency;
    const char *text;
};
const Choice choices[] = {
    {Schedule::Frequency::Off, QT_TRANSLATE_NOOP("ConfigWindow", "关闭")},
    {Schedule::Frequency::Daily, QT_TRANSLATE_NOOP("ConfigWindow", "每天")},
    {Schedule::Frequency::Weekly, QT_TRANSLATE_NOOP("ConfigWindow", "每周")},
    {Schedule::Frequency::Monthly, QT_TRANSLATE_NOOP("ConfigWindow", "每月")},
};

const char *const scheduleName = QT_TRANSLATE_NOOP("ConfigWindow", "自动清理");
const char *const unavailableText
    = QT_TRANSLATE_NOOP("ConfigWindow", "这台电脑上不能设置自动清理：%1");
const char *const unreadableText = QT_TRANSLATE_NOOP("ConfigWindow", "读不出自动清理的设置：%1");
const char *const refusedText = QT_TRANSLATE_NOOP("ConfigWindow", "自动清理没有更改：%1");

int indexOf(Schedule::Frequency frequency)
{
    for (int i = 0; i < int(std::size(choices)); ++i) {
        if (choices[i].frequency == frequency)
            return i;
    }
    return 0;
}

ConfigWindow::SchedulerSource &schedulerSource()
{
    static ConfigWindow::SchedulerSource source;
    return source;
}

} // namespace

void ConfigWindow::setSchedulerSource(SchedulerSource source)
{
    schedulerSource() = std::move(source);
}

void ConfigWindow::_connectSchedule()
{
    // Optional: a form without it has no schedule to offer.
    m_schedule = findChild<QComboBox *>(QStringLiteral("combo_schedule"));
    if (!m_schedule)
        return;
    m_schedule->clear();
    for (const Choice &choice : choices)
        m_schedule->addItem(shown(choice.text));
    if (m_schedule->accessibleName().isEmpty())
        m_schedule->setAccessibleName(shown(scheduleName));
    Accessibility::makeChooser(m_schedule);

    try {
        const SchedulerSource &source = schedulerSource();
        m_scheduler = source ? source() : Schedule::forPlatform();
        m_scheduled = indexOf(m_scheduler->current());
        m_schedule->setCurrentIndex(m_scheduled);
        return;
    } catch (const Schedule::Unavailable &unavailable) {
        m_scheduleUnavailable = shown(unavailableText).arg(unavailable.reason);
    } catch (const Error &error) {
        m_scheduleUnavailable = shown(unreadableText).arg(QString::fromUtf8(error.what()));
    }
    // Shown as it cannot be used, and why: on hover, to a screen reader, and
    // in the status line when pressed.
    m_scheduler.reset();
    m_schedule->setEnabled(false);
    m_schedule->setToolTip(m_scheduleUnavailable);
    m_schedule->setAccessibleDescription(m_scheduleUnavailable);
    m_schedule->installEventFilter(this);
}

bool ConfigWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled chooser takes no press; its filter still sees one.
    if (watched == m_schedule && !m_scheduler && event->type() == QEvent::MouseButtonPress) {
        setWarninginfo(m_scheduleUnavailable);
        return true;
    }
    return Window::eventFilter(watched, event);
}

bool ConfigWindow::scheduleEdited() const
{
    return m_schedule && m_scheduler && m_schedule->currentIndex() != m_scheduled;
}

bool ConfigWindow::applySchedule()
{
    if (!scheduleEdited())
        return true;
    const int wanted = m_schedule->currentIndex();
    try {
        m_scheduler->set(choices[wanted].frequency, Schedule::consoleProgram(m_workingDir));
    } catch (const Error &error) {
        setWarninginfo(shown(refusedText).arg(QString::fromUtf8(error.what())));
        return false;
    }
    m_scheduled = wanted;
    return true;
}
