#include "HookTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace HookTestSupport {

QString helperPath() { return QStringLiteral(TW_PROGRAM_DIR "tidewatch-capture"); }

QList<pid_t> runningHelpers()
{
    QList<pid_t> found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."; a reaped-later zombie no longer runs.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z" || rest[1].toInt() != getpid())
            continue;
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("tidewatch-capture"))
            found.append(pid);
    }
    return found;
}

bool captureRightsExpected()
{
    return geteuid() == 0 || helperHasCapabilities();
}

bool helperHasCapabilities()
{
    QProcess getcap;
    getcap.start("getcap", {helperPath()});
    getcap.waitForFinished(5000);
    return getcap.readAll().contains("cap_net_raw");
}

} // namespace HookTestSupport
