#pragma once

#include "JsonCallSocket.h"
#include "ScriptedPage.h"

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

    JsonCallSocket m_socket;
    QString m_problem;
};
