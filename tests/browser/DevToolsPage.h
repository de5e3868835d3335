#pragma once

#include "ScriptedPage.h"

#include <QJsonObject>
#include <QWebSocket>

// One page of a Chromium started by a test, driven over its DevTools WebSocket: scripts
// evaluated in the page (promises awaited, values returned as JSON) and screenshots.
//
//   DevToolsPage popup;
//   if (!popup.connectTo(browser.openPage(url))) QFAIL(qPrintable(popup.problem()));
//   const QJsonValue count = popup.evaluate("document.body.dataset.count");
class DevToolsPage : public ScriptedPage {
public:
    // Connects to the page's webSocketDebuggerUrl; false (with problem()) when it cannot.
    bool connectTo(const QString& webSocketUrl);
    QJsonValue evaluate(const QString& script) override;
    QByteArray screenshot(const QString& selector) override;
    QString problem() const override { return m_problem; }

private:
    QJsonObject call(const QString& method, const QJsonObject& params);

    QWebSocket m_socket;
    int m_lastId = 0;
    QString m_problem;
};
