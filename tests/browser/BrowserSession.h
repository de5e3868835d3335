#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real browser started by a test, headless, with a fresh profile: the extension loaded
// from browser/extension (Chromium: --load-extension; Firefox: installed as a temporary
// add-on by web-ext), the host registered with `tidewatch-browser-host --register` in the
// profile's own home, and the given certificate authority trusted (an NSS database, as
// the browsers keep them). The browser and the host it starts see the given runtime
// folder, so records reach the message window of the test.
//
//   BrowserSession chromium(BrowserSession::Chromium, runtimeFolder, https.caFile());
//   if (!chromium.start(https.url("/watch.html"))) GTEST_SKIP() << chromium.problem();
class BrowserSession {
public:
    enum Kind { Chromium, Firefox };

    BrowserSession(Kind kind, QString runtimeFolder, QString caFile);
    ~BrowserSession();
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;

    Kind kind() const { return m_kind; }
    static QString name(Kind kind) { return kind == Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox-esr"); }

    // The host the browser is to use, registered in its home (default: the build's).
    void setHost(const QString& hostPath) { m_host = hostPath; }
    // Starts the browser on the page, and opens `morePages` after it in tabs of their own;
    // false (with problem()) when it cannot start at all.
    bool start(const QString& pageUrl, const QStringList& morePages = {});
    // Opens another page in a new tab (Chromium only: through its DevTools port).
    bool open(const QString& pageUrl) { return !openPage(pageUrl).isEmpty(); }
    // The same, giving the new page's DevTools WebSocket address (empty when it failed).
    QString openPage(const QString& pageUrl);
    // The address of a page of the extension (Firefox: under the add-on's address the test
    // gives it).
    QString extensionPage(const QString& path) const;
    // Firefox's WebDriver BiDi port (0 for Chromium).
    quint16 bidiPort() const { return m_bidiPort; }
    QString problem() const { return m_problem; }
    // The end of the browser's own output, for failure messages.
    QString log() const;

private:
    bool prepareHome();
    bool startChromium(const QString& pageUrl);
    bool startFirefox(const QStringList& pages);
    QProcessEnvironment environment() const;

    Kind m_kind;
    QString m_runtime;
    QString m_caFile;
    QString m_host;
    QTemporaryDir m_dir;
    QProcess m_browser;
    quint16 m_devToolsPort = 0;
    quint16 m_bidiPort = 0;
    QString m_problem;
};
