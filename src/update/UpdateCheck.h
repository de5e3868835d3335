#pragma once

#include "settings/SettingsFolder.h"
#include "update/UpdateServer.h"

#include <QString>

// Reads the update file of the update server and tells whether a version other than the
// program's own is published. The file is section "Update" with the keys "version",
// "DownloadURLTDW", "Description" and "SHA256" (the installer's digest in hex). Its local
// copy goes into `folder`, beside "setting.ini".
class UpdateCheck {
public:
    explicit UpdateCheck(QString folder = SettingsFolder::path(), QString updateFileUrl = UpdateServer::versionFileUrl(),
                         QString ownVersion = OwnVersion());

    // The program's version as major.minor.revision.
    static QString OwnVersion();

    // True when the published version differs from ours in any way (an older one, other
    // spacing or leading zeros included); version, address and description are filled in
    // then and the local copy of the file is removed. False when ours is published, or
    // when the check failed (see Failed).
    bool ReadUpdateFile(QString& version, QString& address, QString& description);

    // Whether the last ReadUpdateFile could not find out: the file could not be fetched
    // or gave no version. LastError says why.
    bool Failed() const { return !m_error.isEmpty(); }
    QString LastError() const { return m_error; }
    // The installer's SHA-256 digest as the update file gives it (may be empty).
    QString Sha256() const { return m_sha256; }

private:
    QString m_folder;
    QString m_updateFileUrl;
    QString m_ownVersion;
    QString m_error;
    QString m_sha256;
};
