#include "update/UpdateCheck.h"

#include "platform/ProgramFolder.h"
#include "settings/cInifile.h"
#include "update/DownloadFile.h"

#include <QFile>

UpdateCheck::UpdateCheck(QString folder, QString updateFileUrl, QString ownVersion)
    : m_folder(ProgramFolder::withTrailingSeparator(folder))
    , m_updateFileUrl(std::move(updateFileUrl))
    , m_ownVersion(std::move(ownVersion))
{
}

QString UpdateCheck::OwnVersion()
{
    return QStringLiteral(TIDEWATCH_VERSION);
}

bool UpdateCheck::ReadUpdateFile(QString& version, QString& address, QString& description)
{
    m_error.clear();
    m_sha256.clear();
    QString why;
    const QString path = DownloadFile(m_updateFileUrl, m_folder + LastUrlSegment(m_updateFileUrl), &why);
    if (path.isEmpty()) {
        m_error = why;
        return false;
    }
    cInifile ini;
    ini.setPath(path);
    ini.setSection(QStringLiteral("Update"));
    ini.setKey(QStringLiteral("version"));
    const QString published = ini.Value();
    if (published.isEmpty()) {
        m_error = QStringLiteral("The update file \"%1\" gives no version").arg(m_updateFileUrl);
        return false;
    }
    if (published == m_ownVersion)
        return false;
    version = published;
    ini.setKey(QStringLiteral("DownloadURLTDW"));
    address = ini.Value();
    ini.setKey(QStringLiteral("Description"));
    description = ini.Value();
    ini.setKey(QStringLiteral("SHA256"));
    m_sha256 = ini.Value();
    QFile::remove(path);
    return true;
}
