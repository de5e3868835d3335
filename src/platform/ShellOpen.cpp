#include "platform/ShellOpen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

bool askFileManager(const QString& method, const QUrl& target)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{target.toString(QUrl::FullyEncoded)} << QString();
    // A short wait: a desktop without a file manager service must not hang the window.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void OpenWithAssociatedProgram(const QString& file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void OpenWebAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

FileManagerRequest planShowInFileManager(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    const QString absolute = info.absoluteFilePath();
    if (info.isDir())
        return {FileManagerRequest::Kind::ShowFolder, QUrl::fromLocalFile(absolute), QUrl::fromLocalFile(absolute)};
    return {FileManagerRequest::Kind::ShowItem, QUrl::fromLocalFile(absolute),
            QUrl::fromLocalFile(info.absolutePath())};
}

void ShowInFileManager(const QString& path)
{
    const FileManagerRequest request = planShowInFileManager(path);
    switch (request.kind) {
    case FileManagerRequest::Kind::Nothing:
        return;
    case FileManagerRequest::Kind::ShowFolder:
        if (!askFileManager(QStringLiteral("ShowFolders"), request.target))
            QDesktopServices::openUrl(request.target);
        return;
    case FileManagerRequest::Kind::ShowItem:
        if (!askFileManager(QStringLiteral("ShowItems"), request.target))
            QDesktopServices::openUrl(request.parentFolder);
        return;
    }
}
