#include "update/UpdateServer.h"

#include <QtGlobal>

namespace {

const char* const MakerServer = "https://update.tidewatch.example";
const char* const VersionFilePath = "/tdwdata/version.ini";

} // namespace

namespace UpdateServer {

QString address()
{
    QString server = qEnvironmentVariable("TIDEWATCH_UPDATE_URL").trimmed();
    if (server.isEmpty())
        server = QString::fromLatin1(MakerServer);
    while (server.endsWith(u'/'))
        server.chop(1);
    return server;
}

QString versionFileUrl()
{
    return address() + QString::fromLatin1(VersionFilePath);
}

} // namespace UpdateServer
