#pragma once

#include <QString>
#include <QUrl>

// The address of an aria2 engine's JSON-RPC interface as the user types it
// ("http://nas.local:6800/jsonrpc"). Only http, https, ws and wss are taken. The engine
// answers JSON-RPC over HTTP on the same port and path as its WebSocket, so calls go to
// the http(s) form of a ws(s) address.
struct EngineAddress {
    QUrl callUrl;  // where calls are posted; empty when the address was refused
    QString error; // why the address was refused; empty when taken

    bool isValid() const { return error.isEmpty(); }

    // The typed address checked; an empty text is refused too.
    static EngineAddress check(const QString& text);
};
