#include "window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QUiLoader>
#include <QVector>

#include <algorithm>
#include <utility>

#include "accessibility.h"
#include "configfile.h"
#include "error.h"
#include "formtranslation.h"
#include "frameshadow.h"
#include "language.h"
#include "qtcompat.h"

namespace {

constexpr int fadeMilliseconds = 250;

const QString warningStyle
    = QStringLiteral(".QLabel{border:1px solid #ffccc7;border-radius:3px;line-height: 140px;"
                     "padding: 5px;color: #434343;background: #fff2f0;}");
const QString successStyle
    = QStringLiteral(".QLabel{border:1px solid #b7eb8f;border-radius:3px;line-height: 140px;"
                     "padding: 5px;color: #434343;background: #f6ffed;}");

// Messages printed while a form loads, held back until it is known whether
// the load failed.
QVector<std::pair<QtMsgType, QString>> heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    heldMessages.append({type, text});
}

// QUiLoader prints its parse error as a warning as well as returning it: a
// failed start-up would write two lines for one fault.  The messages of a
// load that fails are dropped (the Error carries the reason); those of a load
// that succeeds are passed on as they came.
QWidget *loadQuietly(QUiLoader &loader, QFile &file, QWidget *parent)
{
    heldMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    QWidget *root = loader.load(&file, parent);
    qInstallMessageHandler(previous);
    const auto held = std::exchange(heldMessages, {});
    if (root) {
        for (const auto &[type, text] : held) {
            if (type == QtWarningMsg)
                qWarning("%s", qUtf8Printable(text));
            else if (type == QtCriticalMsg || type == QtFatalMsg)
                qCritical("%s", qUtf8Printable(text));
            else
                qDebug("%s", qUtf8Printable(text));
        }
    }
    return root;
}

} // namespace

Window::Window(QWidget *parent)
    : QMainWindow(parent)
{ }

void Window::loadForm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot open form %1: %2").arg(path, file.errorString()));

    // The loader loads every Designer plugin it finds (a Qt Quick or a web
    // view widget, with their libraries) for custom widgets that our forms
    // never use: where Qt's development packages are installed, that was over
    // a third of the start-up.  So no plugin paths while it is built.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QUiLoader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    // Relative icon paths in a form are relative to the form's own folder.
    loader.setWorkingDirectory(QFileInfo(path).absoluteDir());
    // Translated below, all or nothing, rather than text by text as loaded.
    loader.setTranslationEnabled(false);
    QWidget *root = loadQuietly(loader, file, this);
    if (!root)
        throw Error(QStringLiteral("cannot load form %1: %2").arg(path, loader.errorString()));
    // A form that cannot be put wholly into English keeps the window Chinese,
    // messages included.
    m_english = Language::english() && FormTranslation::toEnglish(root);
    scaleFonts(root);

    // A form whose root is itself a main window brings its own central widget
    // and size; take both over so either kind of form serves.
    if (auto *formWindow = qobject_cast<QMainWindow *>(root)) {
        QWidget *central = formWindow->takeCentralWidget();
        if (!central)
            throw Error(QStringLiteral("form %1 has no central widget").arg(path));
        resize(formWindow->size());
        setStyleSheet(formWindow->styleSheet());
        setWindowTitle(formWindow->windowTitle());
        setCentralWidget(central);
        delete formWindow;
    } else {
        resize(root->size());
        setWindowTitle(root->windowTitle());
        setCentralWidget(root);
    }

    m_formPath = path;
    m_frame = requireWidget<QWidget>(QStringLiteral("mainFrame"));
    m_info = requireWidget<QLabel>(QStringLiteral("lab_info"));
    Accessibility::makeStatusLine(m_info);
}

namespace {

// True when a font's lines stand far taller than its size: no font made for
// text does that (their lines are 1.1 to 1.5 times the size).
bool outOfProportion(const QFont &font)
{
    const int pixels = QFontInfo(font).pixelSize();
    return pixels > 0 && QFontMetricsF(font).lineSpacing() > 2.0 * pixels;
}

// The desktop's font, unless it is out of proportion.  Wine without fonts
// of its own has no Tahoma for "MS Shell Dlg 2" and takes the first family
// it has; with Debian's fonts that is DejaVu Math TeX Gyre, whose lines, as
// Windows measures them (from the font's Windows ascent and descent, made
// tall for stacked formulas), are over four times its size: 51 pixels at 12.
// Every field and button of the forms then stood about twice as tall.  In
// its place: the first of the usual faces for Chinese text that the system
// has and that measures sanely, at the desktop's size.
QFont usableDesktopFont()
{
    const QFont desktop = QApplication::font();
    if (!outOfProportion(desktop))
        return desktop;
    const QFontDatabase fonts;
    for (const char *family : {"Microsoft YaHei UI", "Microsoft YaHei", "Segoe UI", "Tahoma",
                               "WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"}) {
        if (!fonts.hasFamily(QLatin1String(family)))
            continue;
        QFont font = desktop;
        font.setFamily(QLatin1String(family));
        if (!outOfProportion(font))
            return font;
    }
    return desktop;
}

} // namespace

void Window::scaleFonts(QWidget *root)
{
    // Sizes are the desktop's font size times the form's "fontScale", so that
    // a larger desktop font makes every text larger; the style sheets set none.
    const QFont desktop = usableDesktopFont();
    // For the whole program: the style sheets resolve each widget's font
    // anew from the application's.
    if (desktop != QApplication::font())
        QApplication::setFont(desktop);
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        bool isNumber = false;
        const double scale = widget->property("fontScale").toDouble(&isNumber);
        if (!isNumber || scale <= 0)
            continue;
        QFont font = widget->font();
        if (desktop.pointSizeF() > 0)
            font.setPointSizeF(desktop.pointSizeF() * scale);
        else
            font.setPixelSize(qRound(desktop.pixelSize() * scale));
        widget->setFont(font);
    }
}

QString Window::missingWidget(const QString &name, const char *type) const
{
    const QWidget *other = findChild<QWidget *>(name);
    if (other)
        return QStringLiteral("form %1: %2 is a %3, not a %4")
            .arg(m_formPath, name, QLatin1String(other->metaObject()->className()),
                 QLatin1String(type));
    return QStringLiteral("form %1 lacks the %2 %3").arg(m_formPath, QLatin1String(type), name);
}

void Window::_frame()
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The task bar and the window switcher show our drawing, drawn at build
    // time at the sizes they ask for: the SVG would be parsed and drawn at
    // each size as the window opens.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icon/window-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    // Qt's drop shadow, kept between repaints of the panel.
    auto *shadow = new FrameShadow(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(25, 25, 25, 170));
    m_frame->setGraphicsEffect(shadow);
}

void Window::showGrowing(QLabel *label, const QString &text)
{
    label->setText(text);
    // Before the first show the layout has not set the label's width yet;
    // the window fits its contents as it opens (showEvent).
    if (!isVisible())
        return;
    // From the label outwards: each layout passes its new hints on to the
    // one around it only when it is activated.
    for (QWidget *holder = label->parentWidget(); holder && holder != this;
         holder = holder->parentWidget()) {
        if (holder->layout())
            holder->layout()->activate();
    }
    growToFit();
}

void Window::growToFit()
{
    QWidget *central = centralWidget();
    QLayout *layout = central ? central->layout() : nullptr;
    if (!layout)
        return;
    layout->activate();
    // Wrapped texts need a height for the width they are given, which the
    // window's minimum size does not hold.
    const QSize minimum = layout->totalMinimumSize();
    const int width = std::max(this->width(), minimum.width());
    const int height = std::max(this->height(),
                                layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                            : minimum.height());
    if (width != this->width() || height != this->height())
        resize(width, height);
}

void Window::showEvent(QShowEvent *event)
{
    // The forms are drawn for one font size; a larger desktop font, or a
    // face that measures its text larger, needs more room.
    growToFit();
    QMainWindow::showEvent(event);
}

void Window::doFadeIn()
{
    if (animation) {
        // Stopped at once: a fade still running until the deferred delete
        // would fight the new one over the opacity.
        animation->stop();
        animation->deleteLater();
    }
    animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Qt changes a translucent window's opacity without new pixels, and Wine
    // applies such a change only with the next paint: the window would stay
    // as its first frame was, invisible.  One repaint at the end shows it.
    connect(animation, &QPropertyAnimation::finished, this, [this] { update(); });
    animation->stop();
    animation->start();
}

void Window::doFadeOut()
{
    if (!animation)
        doFadeIn();
    animation->stop();
    // Unique, so that a restarted fade still closes the window only once.
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close, Qt::UniqueConnection);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->start();
}

QString Window::shown(const char *source) const
{
    return m_english ? QCoreApplication::translate(metaObject()->className(), source)
                     : QString::fromUtf8(source);
}

void Window::setWarninginfo(const QString &text)
{
    setInfo(warningStyle, text);
}

void Window::setSuccessinfo(const QString &text)
{
    setInfo(successStyle, text);
}

void Window::setInfo(const QString &styleSheet, const QString &text)
{
    m_info->setStyleSheet(styleSheet);
    // The label announces a change of its text itself; a message repeated
    // (a second failed clean) must be heard too.
    const bool repeated = m_info->text() == text;
    m_info->setText(text);
    if (repeated)
        Accessibility::announce(m_info);
}

void Window::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = true;
    m_DragPosition = QtCompat::globalPosition(event) - pos();
    event->accept();
}

void Window::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag)
        return;
    move(QtCompat::globalPosition(event) - m_DragPosition);
    event->accept();
}

void Window::mouseReleaseEvent(QMouseEvent *)
{
    m_drag = false;
}

QString Window::configProblemText(const QString &path, const Error &error) const
{
    const auto text = [this](const char *source) {
        return m_english ? QCoreApplication::translate("Window", source)
                         : QString::fromUtf8(source);
    };
    const QString file = QDir::toNativeSeparators(path);
    if (error.line() > 0)
        return text(QT_TR_NOOP("配置文件有错误：%1 第%2行第%3列。请修正或删除该文件后重新打开设置"))
            .arg(file)
            .arg(error.line())
            .arg(error.column());
    return text(QT_TR_NOOP("配置文件无法使用：%1。请修正或删除该文件后重新打开设置")).arg(file);
}

std::optional<QString> Window::configProblem(const QString &path) const
{
    if (!ConfigFile::exists(path))
        return std::nullopt;
    try {
        ConfigFile::accounts(ConfigFile::read(path), path);
        return std::nullopt;
    } catch (const Error &error) {
        return configProblemText(path, error);
    }
}
