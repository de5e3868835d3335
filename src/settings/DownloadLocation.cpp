/*
 * Converts download folder texts between their stored form, with "<HomeDrive>" and "<app>"
 * placeholders, and real paths, and cleans folder texts the user picks. expand() and storedForm()
 * work as a pair for the settings file. Reading expands both words, while writing puts only
 * "<app>" back, and only for folders inside the program folder.
 */
#include "settings/DownloadLocation.h"

#include "platform/ProgramFolder.h"

#include <QDir>

namespace {

const QString HomeDriveWord = QStringLiteral("<HomeDrive>");
const QString AppWord = QStringLiteral("<app>");
const QChar WindowsSeparator = QLatin1Char('\\');

} // namespace

namespace DownloadLocation {

QString homeDrive()
{
    // $HOME comes first; QDir::homePath() is used only when it is empty.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return ProgramFolder::withTrailingSeparator(home);
}

QString homeDrivePlaceholder()
{
    return HomeDriveWord + QDir::separator();
}

QString appPlaceholder()
{
    return AppWord + QDir::separator();
}

QString defaultText()
{
    return homeDrivePlaceholder() + QStringLiteral("Downloads") + QDir::separator();
}

QString expand(const QString& text, const QString& programFolder, const QString& homeFolder)
{
    QString result = text;
    bool windowsForm = false;
    const auto replace = [&](const QString& word, const QString& folder) {
        if (result.contains(word + WindowsSeparator))
            windowsForm = true;
        // On Windows both replacements use the same separator, so the second one finds nothing
        // left.
        result.replace(word + WindowsSeparator, folder);
        result.replace(word + QDir::separator(), folder);
    };
    replace(AppWord, programFolder);
    replace(HomeDriveWord, homeFolder);
    if (windowsForm && QDir::separator() != WindowsSeparator)
        result.replace(WindowsSeparator, QDir::separator());
    return result;
}

QString storedForm(const QString& folder, const QString& programFolder)
{
    // Every text starts with an empty string, so an empty program folder is guarded against. For
    // example, "/opt/x/video/" with program folder "/opt/x/" gives "<app>/video/".
    if (programFolder.isEmpty() || !folder.startsWith(programFolder, Qt::CaseSensitive))
        return folder;
    return appPlaceholder() + folder.mid(programFolder.size());
}

QString folderText(const QString& folder)
{
    QString text = folder;
    // Each listed character is replaced wherever it occurs, before the trailing separator is
    // added.
    for (const QChar c : {QChar(0xFF1A), QChar(u'*'), QChar(u'?'), QChar(u'<'), QChar(u'>'), QChar(u'|')})
        text.replace(c, QLatin1Char('_'));
    return ProgramFolder::withTrailingSeparator(text);
}

} // namespace DownloadLocation
