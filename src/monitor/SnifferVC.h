#pragma once

#include "monitor/HookLibrary.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class frmMessage;

// The capture control: switches the hook library on and off and raises OnPacket for
// every packet text its hidden message window receives.
class SnifferVC : public QObject {
    Q_OBJECT

public:
    // Creates the hidden message window, listening at MessageChannel::Path().
    explicit SnifferVC(QObject* parent = nullptr);
    // Switches the hook library off when Sniffing is on.
    ~SnifferVC() override;

    bool Sniffing() const { return m_sniffing; }
    // true calls StartHook with the program's process id (every time), false calls
    // EndHook. Returns false when the library or its function cannot be had or reports a
    // failure; Sniffing then keeps its value and LastError() says why.
    bool SetSniffing(bool sniffing);
    QString LastError() const { return m_lastError; }

    frmMessage* mfrmMessage() const { return m_message; }

signals:
    void OnPacket(const QByteArray& cPacket);
    // A content-type note for txtContentTypeReceiver.
    void ContentTypeNote(const QByteArray& note);
    // A browser record (JSON) relayed by tidewatch-browser-host.
    void BrowserRecord(const QByteArray& json);

private:
    frmMessage* m_message = nullptr;
    HookLibrary m_hook;
    bool m_sniffing = false;
    QString m_lastError;
};
