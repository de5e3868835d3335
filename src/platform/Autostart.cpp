#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

bool needsQuoting(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

// The rules for the Exec key's own quoting: inside double quotes, " ` $ \ take a backslash.
QString quoteForExec(const QString& argument)
{
    if (!needsQuoting(argument))
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

// The rules for any string value of the entry, and the field-code escape of "%".
QString escapeForValue(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'%': out += QStringLiteral("%%"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

Autostart::Autostart(QString configRoot, QString programName, QString executablePath)
    : m_configRoot(std::move(configRoot))
    , m_programName(std::move(programName))
    , m_executablePath(std::move(executablePath))
{
}

Autostart Autostart::forThisProgram()
{
    const QString exe = QCoreApplication::applicationFilePath();
    return Autostart(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                     QFileInfo(exe).completeBaseName(), exe);
}

QString Autostart::entryPath() const
{
    return m_configRoot + QStringLiteral("/autostart/") + m_programName + QStringLiteral(".desktop");
}

bool Autostart::isEnabled() const
{
    return QFileInfo::exists(entryPath());
}

QString Autostart::quoteExecArgument(const QString& argument)
{
    return escapeForValue(quoteForExec(argument));
}

QString Autostart::entryText() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapeForValue(m_programName), quoteExecArgument(m_executablePath));
}

bool Autostart::setEnabled(bool enable) const
{
    const QString path = entryPath();
    if (!enable)
        return !QFileInfo::exists(path) || QFile::remove(path);

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText().toUtf8());
    return file.commit();
}

void SetStartWithWindows(bool enable)
{
    Autostart::forThisProgram().setEnabled(enable);
}
