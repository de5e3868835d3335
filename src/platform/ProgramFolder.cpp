#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overridden()
{
    static QString folder;
    return folder;
}
} // namespace

namespace ProgramFolder {

QString withTrailingSeparator(const QString& folder)
{
    const QString sep = QDir::separator();
    return folder.endsWith(sep) ? folder : folder + sep;
}

QString path()
{
    if (!overridden().isEmpty())
        return overridden();
    return withTrailingSeparator(QCoreApplication::applicationDirPath());
}

void setPath(const QString& folder)
{
    overridden() = folder.isEmpty() ? QString() : withTrailingSeparator(folder);
}

} // namespace ProgramFolder
