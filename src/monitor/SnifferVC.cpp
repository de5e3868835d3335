#include "monitor/SnifferVC.h"

#include "monitor/frmMessage.h"

#include <QCoreApplication>

SnifferVC::SnifferVC(QObject* parent)
    : QObject(parent)
    , m_message(new frmMessage(this))
{
    connect(m_message, &frmMessage::mOnPacket, this, &SnifferVC::OnPacket);
    connect(m_message, &frmMessage::ContentTypeNote, this, &SnifferVC::ContentTypeNote);
    connect(m_message, &frmMessage::BrowserRecord, this, &SnifferVC::BrowserRecord);
}

SnifferVC::~SnifferVC()
{
    if (m_sniffing)
        m_hook.EndHook();
}

bool SnifferVC::SetSniffing(bool sniffing)
{
    const std::optional<QString> error = sniffing
        ? m_hook.StartHook(std::int32_t(QCoreApplication::applicationPid()))
        : m_hook.EndHook();
    if (error) {
        m_lastError = *error;
        return false;
    }
    m_lastError.clear();
    m_sniffing = sniffing;
    return true;
}
