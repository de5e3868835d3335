#include "TestMessageWindow.h"

#include <QLocalSocket>
#include <QtEndian>

TestMessageWindow::TestMessageWindow(const QString& socketPath)
{
    QLocalServer::removeServer(socketPath);
    m_server.listen(socketPath);
    connect(&m_server, &QLocalServer::newConnection, this, &TestMessageWindow::accept);
}

void TestMessageWindow::close() { m_server.close(); }

QList<QByteArray> TestMessageWindow::textsWith(const QByteArray& part) const
{
    QList<QByteArray> found;
    for (const QByteArray& t : texts)
        if (t.contains(part))
            found.append(t);
    return found;
}

void TestMessageWindow::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void TestMessageWindow::readFrom(QLocalSocket* socket)
{
    while (socket->bytesAvailable() >= 4) {
        QByteArray length = socket->peek(4);
        const quint32 n = qFromBigEndian<quint32>(length.constData());
        if (socket->bytesAvailable() < 4 + qint64(n))
            return;
        socket->skip(4);
        const QByteArray frame = socket->read(n);
        if (frame.startsWith('P'))
            texts.append(frame.mid(1));
        else
            others.append(frame);
    }
}
