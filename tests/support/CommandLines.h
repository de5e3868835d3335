#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

// The /proc folders of the processes whose command line holds `bytes`: a secret that must
// never be there, a file that only a converter of ours may be writing.
inline QStringList commandLinesWith(const QByteArray& bytes)
{
    QStringList found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile cmdline(dir + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(bytes))
            found << dir;
    }
    return found;
}
