#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// A page of a browser that a test drives by script, whatever the browser's remote protocol.
class ScriptedPage {
public:
    virtual ~ScriptedPage() = default;
    // The value of a script in the page (promises awaited, values as JSON); undefined (with
    // problem()) when it threw or the page did not answer within 10 s.
    virtual QJsonValue evaluate(const QString& script) = 0;
    // A PNG of the page from its top left to the bottom right of the element `selector`
    // picks; empty when it failed.
    virtual QByteArray screenshot(const QString& selector) = 0;
    virtual QString problem() const = 0;

protected:
    // The script that gives the box a screenshot takes, as {width, height}.
    static QString boxScript(const QString& selector)
    {
        return QStringLiteral("(() => { const r = document.querySelector('%1').getBoundingClientRect();"
                              " return { width: Math.ceil(r.right), height: Math.ceil(r.bottom) }; })()")
            .arg(selector);
    }
};
