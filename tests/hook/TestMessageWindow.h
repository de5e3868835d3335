#pragma once

#include "monitor/frmMessage.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// The program's message window at a socket path of the test's own, collecting what it
// receives.
class TestMessageWindow : public QObject {
    Q_OBJECT
public:
    explicit TestMessageWindow(const QString& socketPath);
    bool isListening() const { return m_window.isListening(); }

    QList<QByteArray> texts; // packet texts, in arrival order
    QList<QByteArray> notes; // content-type notes
    // Texts that contain the given bytes.
    QList<QByteArray> textsWith(const QByteArray& part) const;

private:
    frmMessage m_window;
};
