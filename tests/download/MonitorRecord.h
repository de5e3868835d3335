#pragma once

#include "download/MonitorContentTypes.h"
#include "monitor/ContentTypes.h"
#include "monitor/MhSocketManager.h"

#include <QString>

// The monitor's lists and socket registry as the main window builds them, with a way to
// record the content type a reply carried for an address.
struct MonitorRecord {
    MonitorRecord()
    {
        types.SetContentType();
        types.SetRegularSuffix();
    }

    void record(const QString& url, const char* contentType)
    {
        ++socket;
        sockets.RegisterSocketUrl(socket, url.toLatin1().toStdString());
        sockets.RegisterSocketType(socket, contentType);
    }
    bool recorded(const QString& url) const { return !sockets.TypeOfUrl(url.toLatin1().toStdString()).empty(); }

    ContentTypes types;
    MhSocketManager sockets;
    MonitorContentTypes naming{types, sockets};
    int socket = 0;
};
