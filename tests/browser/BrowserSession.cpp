#include "BrowserSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace {

const QString Extension = QStringLiteral(TW_SOURCE_DIR "browser/extension");

bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, QString* problem)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *problem = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + p.errorString() + u' '
        + QString::fromLocal8Bit(p.readAll());
    return false;
}

// A certificate database in NSS's form, trusting the authority for servers.
bool trustingDatabase(const QString& folder, const QString& caFile, QString* problem)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString db = QStringLiteral("sql:") + folder;
    return QDir().mkpath(folder)
        && run(QStringLiteral("certutil"), {"-N", "--empty-password", "-d", db}, env, problem)
        && run(QStringLiteral("certutil"), {"-A", "-n", "Tidewatch test authority", "-t", "C,,", "-i", caFile, "-d", db},
               env, problem);
}

} // namespace

BrowserSession::BrowserSession(Kind kind, QString runtimeFolder, QString caFile)
    : m_kind(kind)
    , m_runtime(std::move(runtimeFolder))
    , m_caFile(std::move(caFile))
    , m_host(QStringLiteral(TW_PROGRAM_DIR "tidewatch-browser-host"))
{
    m_browser.setChildProcessModifier([] { ::setsid(); });
}

BrowserSession::~BrowserSession()
{
    if (m_browser.state() == QProcess::NotRunning)
        return;
    // The browser runs in a process group of its own (web-ext, Firefox, Chromium's helpers
    // and the host they started): the whole group is ended.
    const pid_t group = pid_t(m_browser.processId());
    if (group <= 1)
        return;
    ::kill(-group, SIGTERM);
    if (!m_browser.waitForFinished(5000))
        ::kill(-group, SIGKILL);
    m_browser.waitForFinished(3000);
    ::kill(-group, SIGKILL); // helpers that outlived their parent
}

QProcessEnvironment BrowserSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    env.insert("XDG_CACHE_HOME", m_dir.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", m_runtime);
    env.remove("DISPLAY");
    return env;
}

bool BrowserSession::prepareHome()
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    return QDir().mkpath(m_dir.filePath("home"))
        && run(m_host, {"--register"}, environment(), &m_problem);
}

namespace {

// The address Firefox gives the add-on: fixed by a preference, so that a test can open its pages.
const QString GeckoId = QStringLiteral("tidewatch@tidewatch.invalid");
const QString GeckoUuid = QStringLiteral("5f3a1c2e-0b7d-4e59-9a51-1d2c3b4a5e6f");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

QString BrowserSession::extensionPage(const QString& path) const
{
    return m_kind == Chromium ? QStringLiteral("chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb/") + path
                              : QStringLiteral("moz-extension://%1/").arg(GeckoUuid) + path;
}

bool BrowserSession::start(const QString& pageUrl, const QStringList& morePages)
{
    const QString program = name(m_kind);
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        m_problem = program + QStringLiteral(" is not installed");
        return false;
    }
    if (!prepareHome())
        return false;
    if (m_kind == Firefox)
        return startFirefox(QStringList{pageUrl} + morePages);
    if (!startChromium(pageUrl))
        return false;
    for (const QString& page : morePages) {
        if (!open(page))
            return false;
    }
    return true;
}

bool BrowserSession::startChromium(const QString& pageUrl)
{
    // Chromium keeps its certificates in ~/.pki/nssdb; the host manifest was registered in
    // $XDG_CONFIG_HOME/chromium, which is then the user-data folder.
    if (!trustingDatabase(m_dir.filePath("home/.pki/nssdb"), m_caFile, &m_problem))
        return false;
    const QString userData = m_dir.filePath("config/chromium");
    m_browser.setProcessEnvironment(environment());
    m_browser.setProcessChannelMode(QProcess::MergedChannels);
    m_browser.setStandardOutputFile(m_dir.filePath("browser.log"));
    m_browser.start(QStringLiteral("chromium"),
                    {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--user-data-dir=" + userData,
                     "--load-extension=" + Extension, "--remote-debugging-port=0",
                     "--autoplay-policy=no-user-gesture-required", "about:blank"});
    if (!m_browser.waitForStarted(10000)) {
        m_problem = QStringLiteral("chromium does not start: ") + m_browser.errorString();
        return false;
    }
    // With port 0 Chromium picks one and writes it into the user-data folder.
    const QDeadlineTimer deadline(20000);
    QFile portFile(userData + "/DevToolsActivePort");
    while (!portFile.exists() || portFile.size() == 0) {
        if (deadline.hasExpired() || m_browser.state() == QProcess::NotRunning) {
            m_problem = QStringLiteral("chromium did not open its DevTools port");
            return false;
        }
        QThread::msleep(50);
    }
    if (!portFile.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("cannot read ") + portFile.fileName();
        return false;
    }
    m_devToolsPort = quint16(portFile.readLine().trimmed().toUInt());
    // A page named on the command line is not opened while an extension loads; a new tab
    // through the DevTools port is.
    return open(pageUrl);
}

QString BrowserSession::openPage(const QString& pageUrl)
{
    if (m_kind != Chromium || m_devToolsPort == 0) {
        m_problem = QStringLiteral("no DevTools port to open a page with");
        return {};
    }
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/new?").arg(m_devToolsPort)
                                 + QString::fromLatin1(QUrl::toPercentEncoding(pageUrl, ":/?=&"))));
    QNetworkReply* reply = network.put(request, QByteArray());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const bool opened = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    const QString socket = opened ? QJsonDocument::fromJson(reply->readAll()).object().value("webSocketDebuggerUrl").toString()
                                  : QString();
    if (socket.isEmpty())
        m_problem = QStringLiteral("chromium did not open ") + pageUrl + QStringLiteral(": ") + reply->errorString();
    reply->deleteLater();
    return socket;
}

bool BrowserSession::startFirefox(const QStringList& pages)
{
    const QString webExt = QStandardPaths::findExecutable(QStringLiteral("web-ext"));
    if (webExt.isEmpty()) {
        m_problem = QStringLiteral("web-ext is not installed (npm install -g web-ext)");
        return false;
    }
    const QString profile = m_dir.filePath("profile");
    if (!trustingDatabase(profile, m_caFile, &m_problem))
        return false;
    m_browser.setProcessEnvironment(environment());
    m_browser.setProcessChannelMode(QProcess::MergedChannels);
    m_browser.setStandardOutputFile(m_dir.filePath("browser.log"));
    QFile prefs(profile + QStringLiteral("/prefs.js"));
    if (!prefs.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_problem = QStringLiteral("cannot write ") + prefs.fileName();
        return false;
    }
    prefs.write(QStringLiteral("user_pref(\"extensions.webextensions.uuids\", \"{\\\"%1\\\":\\\"%2\\\"}\");\n")
                    .arg(GeckoId, GeckoUuid)
                    .toUtf8());
    prefs.close();
    m_bidiPort = freePort();
    QStringList arguments{"run", "--source-dir", Extension, "--firefox", QStandardPaths::findExecutable("firefox-esr"),
                          "--firefox-profile", profile, "--keep-profile-changes", "--no-reload", "--no-input",
                          "--arg=--headless", QStringLiteral("--arg=--remote-debugging-port=%1").arg(m_bidiPort),
                          "--pref", "media.autoplay.default=0"};
    for (const QString& page : pages)
        arguments << "--start-url" << page;
    m_browser.start(webExt, arguments);
    if (!m_browser.waitForStarted(10000)) {
        m_problem = QStringLiteral("web-ext does not start: ") + m_browser.errorString();
        return false;
    }
    // web-ext says so once Firefox runs with the add-on.
    const QDeadlineTimer deadline(30000);
    QFile log(m_dir.filePath("browser.log"));
    while (!deadline.hasExpired() && m_browser.state() == QProcess::Running) {
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray text = log.readAll();
            log.close();
            if (text.contains("as a temporary add-on"))
                return true;
        }
        QThread::msleep(100);
    }
    log.open(QIODevice::ReadOnly);
    m_problem = QStringLiteral("firefox-esr did not start with the add-on: ") + QString::fromLocal8Bit(log.readAll().right(1500));
    return false;
}

QString BrowserSession::log() const
{
    QFile file(m_dir.filePath("browser.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLocal8Bit(file.readAll().right(3000));
}
