// Shows the main window and saves pictures of it, for looking at the look:
// app_shots <folder>  writes main-empty.png, main-jobs.png, main-menu.png, main-failed.png (a failed row's
// tooltip) and main-guide.png.
// Run it on a real (or virtual) display; the pictures are grabbed from the screen.
#include "app/frmMain.h"
#include "jobs/JobQueue.h"
#include "platform/ProgramFolder.h"
#include "settings/frmOptions.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTest>
#include <QTreeView>

namespace {

bool save(const QString& file, QRect area)
{
    QTest::qWait(300);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(file);
}

struct Row {
    const char* name;
    const char* size;
    qint64 completed; // bytes; -1: none yet
    JobStatus status;
    qint32 rate;      // bytes per millisecond, or a JobProgress constant
    const char* action;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: app_shots <folder>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir dir;
    const QString program = dir.path() + QDir::separator();
    QFile ini(program + QStringLiteral("setting.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[Download]\nDefault location=%1\n").arg(program + QStringLiteral("Downloads/")).toUtf8());
    ini.close();
    qputenv("XDG_CONFIG_HOME", (program + QStringLiteral("config")).toUtf8());
    ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));

    frmOptions options(program);
    options.Form_Load();
    JobQueue queue;
    frmMain window(options, queue);
    window.shell.openFile = [](const QString&) {};
    window.shell.showInFileManager = [](const QString&) {};
    window.shell.openWebAddress = [](const QString&) {};
    if (!window.Form_Load() || !QTest::qWaitForWindowExposed(&window))
        return 1;
    const QRect area = window.frameGeometry();
    bool ok = save(out + QStringLiteral("/main-empty.png"), area);

    constexpr qint32 kIdle = JobProgress::kIdle;
    constexpr qint32 kNone = JobProgress::kRateUnreported;
    const Row rows[] = {
        {"Harbour lights at dusk.flv", "24.61MB", 25805652, JobStatus::Kind::Finished, kIdle, "Download"},
        {"Tide tables explained.mp4", "58.02MB", 25553797, JobStatus::downloading(42), 312, "Download"},
        {"Morning swell.mp3", "6.40MB", -1, JobStatus::Kind::Pending, kNone, "Download"},
        {"Quay interview.avi", "112.00MB", 73526559, JobStatus::converting(63), kIdle, "Convert"},
        {"Storm front.flv", "17.93MB", 3198157, JobStatus::Kind::Cancelled, kIdle, "Download"},
        {"Pier webcam.flv", "", -1, JobStatus::failed(QStringLiteral("404 Not Found")), kIdle, "Download"},
        {"Ferry timetable.mp4", "31.20MB", 10276045,
         JobStatus::retrying(2, 5, 2000, QStringLiteral("500 Internal Server Error")), kIdle, "Download"},
    };
    JobListModel& jobs = window.jobs();
    for (const Row& r : rows) {
        const QString key = jobs.newKey();
        jobs.addRow(key, QString::fromUtf8(r.name));
        jobs.setCell(key, JobColumn::Size, QString::fromLatin1(r.size));
        JobProgress figures{r.status, r.completed};
        figures.rate = r.rate;
        jobs.applyProgress(key, figures);
        jobs.setCell(key, JobColumn::Path, window.DownloadPath);
        jobs.setCell(key, JobColumn::URL, QStringLiteral("http://www.quillfen.com/v/") + QString::number(jobs.count()));
        jobs.setCell(key, JobColumn::ActionType, QString::fromLatin1(r.action));
    }
    QTreeView* list = window.listviewDownload();
    list->setCurrentIndex(jobs.index(1, 0));
    window.listviewDownload_ItemClick();
    ok = save(out + QStringLiteral("/main-jobs.png"), area) && ok;

    list->setCurrentIndex(jobs.index(0, 0));
    window.listviewDownload_ItemClick();
    const QPoint at = list->viewport()->mapToGlobal(list->visualRect(jobs.index(0, 0)).center());
    window.mnuMain()->popup(at);
    QTest::qWait(200);
    ok = save(out + QStringLiteral("/main-menu.png"), area.united(window.mnuMain()->geometry())) && ok;
    window.mnuMain()->hide();

    // The failed row's tooltip, asked for as a resting mouse asks for it.
    const QRect failedCell = list->visualRect(jobs.index(5, int(JobColumn::Status)));
    const QPoint inCell = failedCell.center();
    QCursor::setPos(list->viewport()->mapToGlobal(inCell));
    QHelpEvent help(QEvent::ToolTip, inCell, list->viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(list->viewport(), &help);
    QTest::qWait(300);
    if (!QToolTip::isVisible()) {
        // Under a bare X server without a window manager the synthetic help event opens no
        // tooltip; show the cell's own tooltip text where the view would.
        qInfo("help event opened no tooltip; showing the status cell's tooltip text");
        QToolTip::showText(help.globalPos(), jobs.data(jobs.index(5, int(JobColumn::Status)), Qt::ToolTipRole).toString(),
                           list->viewport(), failedCell, 60000);
        QTest::qWait(300);
    }
    ok = save(out + QStringLiteral("/main-failed.png"), area) && ok;

    window.BtnGUIDE_Click();
    ok = save(out + QStringLiteral("/main-guide.png"), area) && ok;
    window.endProcess = [] {};
    window.askYesNo = [](const QString&) { return true; };
    window.close();
    return ok ? 0 : 1;
}
