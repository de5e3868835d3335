#include "settings/SettingsFolder.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString SettingFile = QStringLiteral("setting.ini");

bool writableByUs(const QString& folder)
{
    // access() answers for the real user and sees read-only mounts too.
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

namespace SettingsFolder {

QString forProgram(const QString& programFolder, const QString& configHome)
{
    const QString program = ProgramFolder::withTrailingSeparator(programFolder);
    if (writableByUs(program))
        return program;
    return ProgramFolder::withTrailingSeparator(ProgramFolder::withTrailingSeparator(configHome)
                                                + QStringLiteral("tidewatch"));
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString path()
{
    return forProgram(ProgramFolder::path(), configHome());
}

bool layShippedSettings(const QString& programFolder, const QString& folder)
{
    const QString target = ProgramFolder::withTrailingSeparator(folder) + SettingFile;
    if (QFileInfo(target).isFile())
        return true;
    const QString shipped = ProgramFolder::withTrailingSeparator(programFolder) + SettingFile;
    if (!QFileInfo(shipped).isFile() || !QDir().mkpath(folder))
        return false;
    // QFile::copy writes a temporary file and renames it: a second start at the same
    // moment finds either no file or a whole one, and the loser's copy fails harmlessly.
    if (QFile::copy(shipped, target)) {
        // The copy takes the shipped file's mode; it is the user's to write.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    return QFileInfo(target).isFile();
}

} // namespace SettingsFolder
