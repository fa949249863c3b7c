#include "programfolder.h"

#include <QDir>
#include <QFile>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

ProgramFolder::ProgramFolder(Config config)
{
    const QDir dir(m_dir.path());
    m_valid = m_dir.isValid() && dir.mkdir(QStringLiteral("ui"))
        && writeFile(dir.filePath(QStringLiteral("ui/main.ui")), ourForm(QStringLiteral("main.ui")))
        && writeFile(dir.filePath(QStringLiteral("ui/config.ui")),
                     ourForm(QStringLiteral("config.ui")));
    if (config == ConfigFile)
        m_valid = m_valid && writeFile(dir.filePath(QStringLiteral("config.json")), "{}");
    else if (config == ConfigFolder)
        m_valid = m_valid && dir.mkdir(QStringLiteral("config.json"));
}

QByteArray ProgramFolder::ourForm(const QString &name)
{
    QFile file(QStringLiteral(CHATSWEEP_SOURCE_DIR "/ui/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void ProgramFolder::writeMainForm(const QByteArray &content)
{
    writeFile(m_dir.filePath(QStringLiteral("ui/main.ui")), content);
}

void ProgramFolder::removeMainForm()
{
    QFile::remove(m_dir.filePath(QStringLiteral("ui/main.ui")));
}

void ProgramFolder::breakMainForm(const QString &kind)
{
    QByteArray form = ourForm(QStringLiteral("main.ui"));
    if (kind == QLatin1String("missing")) {
        removeMainForm();
    } else if (kind == QLatin1String("unparsable")) {
        writeMainForm(form.left(form.size() / 2));
    } else if (kind == QLatin1String("empty")) {
        writeMainForm({});
    } else if (kind == QLatin1String("folder")) {
        removeMainForm();
        QDir(m_dir.path()).mkpath(QStringLiteral("ui/main.ui"));
    } else if (kind.startsWith(QLatin1String("no "))) {
        const QByteArray name = kind.mid(3).toUtf8();
        form.replace("name=\"" + name + "\"", "name=\"" + name + "_renamed\"");
        writeMainForm(form);
    } else if (kind == QLatin1String("lab_info not a label")) {
        form.replace("class=\"QLabel\" name=\"lab_info\"",
                     "class=\"QPushButton\" name=\"lab_info\"");
        writeMainForm(form);
    } else if (kind == QLatin1String("bar not a progress bar")) {
        form.replace("class=\"QProgressBar\" name=\"bar_progress\"",
                     "class=\"QLabel\" name=\"bar_progress\"");
        writeMainForm(form);
    }
}

QByteArray bareMainWindowForm()
{
    // What Designer writes for a new main window with the widgets dropped in.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>MainWindow</class>
 <widget class="QMainWindow" name="MainWindow">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  <widget class="QWidget" name="centralwidget">
   <widget class="QWidget" name="mainFrame">
    <property name="geometry"><rect><x>10</x><y>10</y><width>280</width><height>180</height></rect></property>
    <widget class="QLabel" name="lab_close"><property name="geometry"><rect><x>250</x><y>0</y><width>20</width><height>20</height></rect></property><property name="text"><string>x</string></property></widget>
    <widget class="QLabel" name="lab_clean"><property name="geometry"><rect><x>10</x><y>40</y><width>80</width><height>30</height></rect></property><property name="text"><string>clean</string></property></widget>
    <widget class="QLabel" name="lab_config"><property name="geometry"><rect><x>100</x><y>40</y><width>80</width><height>30</height></rect></property><property name="text"><string>config</string></property></widget>
    <widget class="QProgressBar" name="bar_progress"><property name="geometry"><rect><x>10</x><y>90</y><width>260</width><height>20</height></rect></property></widget>
    <widget class="QLabel" name="lab_info"><property name="geometry"><rect><x>10</x><y>120</y><width>260</width><height>40</height></rect></property></widget>
   </widget>
  </widget>
  <widget class="QMenuBar" name="menubar"/>
  <widget class="QStatusBar" name="statusbar"/>
 </widget>
 <resources/>
 <connections/>
</ui>
)";
}

QByteArray bareWidgetForm()
{
    // No layout, no frame: plain widgets, with mainFrame a bare QWidget.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  <widget class="QWidget" name="mainFrame"><property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property></widget>
  <widget class="QLabel" name="lab_close"><property name="geometry"><rect><x>270</x><y>0</y><width>20</width><height>20</height></rect></property></widget>
  <widget class="QLabel" name="lab_clean"><property name="geometry"><rect><x>10</x><y>40</y><width>80</width><height>30</height></rect></property></widget>
  <widget class="QLabel" name="lab_config"><property name="geometry"><rect><x>100</x><y>40</y><width>80</width><height>30</height></rect></property></widget>
  <widget class="QProgressBar" name="bar_progress"><property name="geometry"><rect><x>10</x><y>90</y><width>260</width><height>20</height></rect></property></widget>
  <widget class="QLabel" name="lab_info"><property name="geometry"><rect><x>10</x><y>120</y><width>260</width><height>40</height></rect></property></widget>
 </widget>
 <resources/>
 <connections/>
</ui>
)";
}

void useTestHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("WINEPREFIX", (home + QStringLiteral("/wine")).toUtf8());
}
