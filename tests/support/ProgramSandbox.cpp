/*
 * Points the process's home, runtime and config variables into one temporary folder as soon as the
 * object is made, so this process and the children it starts later use that folder.
 */
#include "support/ProgramSandbox.h"

#include <QDir>
#include <QFile>

ProgramSandbox::ProgramSandbox()
{
    const QString run = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    // The message channel accepts only a runtime folder that is private to the user.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("HOME", dir_.path().toUtf8());
}

QString ProgramSandbox::program() const
{
    return dir_.path() + QDir::separator();
}

bool ProgramSandbox::lay(const QByteArray& settings, const QString& coreDll)
{
    // QFile::copy does not overwrite an existing file, so a second lay with a library fails.
    if (!coreDll.isEmpty() && !QFile::copy(coreDll, program() + QStringLiteral("Core.dll")))
        return false;
    QFile ini(program() + QStringLiteral("setting.ini"));
    return ini.open(QIODevice::WriteOnly) && ini.write(settings) == settings.size();
}
