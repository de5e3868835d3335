#pragma once

#include "JsonCallSocket.h"
#include "ScriptedPage.h"

// Firefox started by a test with --remote-debugging-port, driven over WebDriver BiDi: one
// session for the browser, its pages (browsing contexts) found by address.
class BidiSession {
public:
    // Connects and opens the session; false (with problem()) when it cannot.
    bool connectTo(quint16 port);
    // The context of the first top-level page whose address starts with `prefix`; empty
    // when there is none within 20 s.
    QString contextOf(const QString& prefix);
    // Loads the page again (an extension page opened before its extension was there).
    bool reload(const QString& context);
    QJsonObject call(const QString& method, const QJsonObject& params);
    QString problem() const { return m_problem; }

private:
    JsonCallSocket m_socket;
    QString m_problem;
};

// One page of that session.
class BidiPage : public ScriptedPage {
public:
    BidiPage(BidiSession& session, QString context)
        : m_session(session)
        , m_context(std::move(context))
    {
    }
    QJsonValue evaluate(const QString& script) override;
    QByteArray screenshot(const QString& selector) override;
    QString problem() const override { return m_problem.isEmpty() ? m_session.problem() : m_problem; }

private:
    BidiSession& m_session;
    QString m_context;
    QString m_problem;
};
