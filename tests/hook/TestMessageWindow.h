#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>

class QLocalSocket;

// A stand-in for the program's message window in tests: a local server at the given
// socket path that collects the packet texts of the frames it receives.
class TestMessageWindow : public QObject {
    Q_OBJECT
public:
    explicit TestMessageWindow(const QString& socketPath);
    bool isListening() const { return m_server.isListening(); }
    QString problem() const { return m_server.errorString(); }
    void close();

    // Texts of 'P' frames, in arrival order; frames of another kind land in `others`.
    QList<QByteArray> texts;
    QList<QByteArray> others;
    // Texts that contain the given bytes.
    QList<QByteArray> textsWith(const QByteArray& part) const;

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QLocalServer m_server;
};
