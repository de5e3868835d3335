#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWebSocket>

// One page of a Chromium started by a test, driven over its DevTools WebSocket: scripts
// evaluated in the page (promises awaited, values returned as JSON) and screenshots.
//
//   DevToolsPage popup;
//   if (!popup.connectTo(browser.openPage(url))) QFAIL(qPrintable(popup.problem()));
//   const QJsonValue count = popup.evaluate("document.body.dataset.count");
class DevToolsPage {
public:
    // Connects to the page's webSocketDebuggerUrl; false (with problem()) when it cannot.
    bool connectTo(const QString& webSocketUrl);
    // The value of a script in the page; undefined (with problem()) when it threw or the
    // page did not answer within 10 s.
    QJsonValue evaluate(const QString& script);
    // A PNG of the page from its top left to the bottom right of the element `selector`
    // picks; empty when it failed.
    QByteArray screenshot(const QString& selector);
    QString problem() const { return m_problem; }

private:
    QJsonObject call(const QString& method, const QJsonObject& params);

    QWebSocket m_socket;
    int m_lastId = 0;
    QString m_problem;
};
