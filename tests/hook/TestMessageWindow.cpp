#include "TestMessageWindow.h"

TestMessageWindow::TestMessageWindow(const QString& socketPath) : m_window(socketPath, this)
{
    connect(&m_window, &frmMessage::mOnPacket, this, [this](const QByteArray& text) { texts.append(text); });
    connect(&m_window, &frmMessage::ContentTypeNote, this, [this](const QByteArray& note) { notes.append(note); });
}

QList<QByteArray> TestMessageWindow::textsWith(const QByteArray& part) const
{
    QList<QByteArray> found;
    for (const QByteArray& t : texts)
        if (t.contains(part))
            found.append(t);
    return found;
}
