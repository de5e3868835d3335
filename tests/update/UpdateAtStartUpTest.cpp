// Starts the real program from a program folder of its own, with its update server on
// loopback, and watches whether it asks for the update file and loads its main window.
#include "settings/DayCounter.h"
#include "support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProgramCopy {
public:
    // The automatic check set to weekly, on the given day of use.
    explicit ProgramCopy(int runDays)
    {
        const QString bin = QStringLiteral(TW_PROGRAM_DIR);
        // Copy failures are not checked here; a missing program shows up later as a process that
        // is not running.
        for (const char* name : {"tidewatch", "Core.dll"})
            QFile::copy(bin + QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
        QFile ini(dir.filePath(QStringLiteral("setting.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[General]\nCheck for update automatically=1\nRunDay=%1\nRunDays=%2\n"
                                     "[Download]\nDefault location=%3\n")
                          .arg(DayCounter::dayText(QDate::currentDate()))
                          .arg(runDays)
                          .arg(downloadFolder())
                          .toUtf8());
        // The runtime folder is made owner-only, as ProgramSandbox does for the same variable.
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~ProgramCopy()
    {
        // A program still running is killed, then waited for up to 5 s.
        if (process) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // The main window's load makes this folder.
    QString downloadFolder() const { return dir.filePath(QStringLiteral("dl/")); }
    // The test polls this from outside the process. The constructor does not make this folder, so
    // it appears only once the program makes it.
    bool mainWindowLoaded() const { return QDir(downloadFolder()).exists(); }

    void start(quint16 serverPort)
    {
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program open windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        // Points the program's update check at the LocalHttpServer on this port.
        env.insert(QStringLiteral("TIDEWATCH_UPDATE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(serverPort));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(dir.filePath(QStringLiteral("tidewatch")), {});
        process->waitForStarted(5000);
    }

    QTemporaryDir dir;
    std::unique_ptr<QProcess> process;
};

// Runs the event loop (the server lives on it) until ready() or the time is up.
template <typename Ready> bool waitFor(Ready ready, int ms)
{
    // The server answers only while this thread processes events, so the wait pumps the loop for
    // up to 20 ms, then sleeps 10 ms. The final check after the deadline lets a condition met in
    // the last slice count.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (ready())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return ready();
}

bool askedForUpdateFile(const LocalHttpServer& server)
{
    for (const auto& request : server.requests())
        if (request.path == "/tdwdata/version.ini")
            return true;
    return false;
}

// One start-up case: the RunDays value written to setting.ini, the version the server publishes,
// whether the program should fetch version.ini, and whether its main window should load.
struct Case {
    const char* name;
    int runDays;
    QByteArray published;
    bool asks;
    bool mainWindow;
};

class UpdateAtStartUp : public ::testing::TestWithParam<Case> {};

TEST_P(UpdateAtStartUp, WizardInsteadOfMainWindowOnlyForAnotherVersion)
{
    const Case& c = GetParam();
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/tdwdata/version.ini",
                 CannedReply::sized("[Update]\nversion=" + c.published + "\nDownloadURLTDW=http://127.0.0.1:1/setup.sh\n"));
    ProgramCopy program(c.runDays);
    ASSERT_TRUE(program.dir.isValid());
    program.start(server.port());
    ASSERT_EQ(program.process->state(), QProcess::Running);

    if (c.mainWindow) {
        ASSERT_TRUE(waitFor([&] { return program.mainWindowLoaded(); }, 20000));
    } else {
        ASSERT_TRUE(waitFor([&] { return askedForUpdateFile(server); }, 20000));
        // The wizard is up; the main window stays unloaded.
        waitFor([] { return false; }, 1500);
        EXPECT_FALSE(program.mainWindowLoaded());
    }
    // Checked in both branches. With RunDays 6 no request may come, and a loaded main window alone
    // does not prove the file was fetched.
    EXPECT_EQ(askedForUpdateFile(server), c.asks);
    EXPECT_EQ(program.process->state(), QProcess::Running);
}

// With the check weekly, RunDays 6 is not due and 7 is. When the check is due, publishing the
// program's own version still lets the main window load, while "9.9.9" leaves it unloaded.
INSTANTIATE_TEST_SUITE_P(
    Program, UpdateAtStartUp,
    ::testing::Values(Case{"NotDue", 6, "9.9.9", false, true}, Case{"DueOwnVersion", 7, TIDEWATCH_VERSION, true, true},
                      Case{"DueOtherVersion", 7, "9.9.9", true, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
