#include "update/UpdateInstaller.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace UpdateInstaller {

QString FileSha256(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

Outcome Install(const QString& file, const QString& expectedSha256)
{
    const QString expected = expectedSha256.trimmed().toLower();
    if (expected.isEmpty())
        return {Verdict::NoDigest,
                QStringLiteral("The downloaded file \"%1\" was not started: the update file gives no SHA-256 digest to check it against.")
                    .arg(file)};
    const QString actual = FileSha256(file);
    if (actual.isEmpty())
        return {Verdict::Unreadable, QStringLiteral("The downloaded file \"%1\" cannot be read, so it was not started.").arg(file)};
    if (actual != expected)
        return {Verdict::Mismatch,
                QStringLiteral("The downloaded file \"%1\" was not started: its SHA-256 digest %2 differs from the one the update file gives (%3).")
                    .arg(file, actual, expected)};

    QFile installer(file);
    if (!installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        return {Verdict::NotStarted,
                QStringLiteral("The downloaded file \"%1\" cannot be made executable: %2").arg(file, installer.errorString())};
    QProcess process;
    process.setProgram(QFileInfo(file).absoluteFilePath());
    process.setWorkingDirectory(QFileInfo(file).absolutePath());
    if (!process.startDetached())
        return {Verdict::NotStarted, QStringLiteral("The downloaded file \"%1\" could not be started.").arg(file)};
    return {Verdict::Started, {}};
}

} // namespace UpdateInstaller
