#include "platform/FileNames.h"

#include "platform/ProgramFolder.h"
#include "platform/SystemServices.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

QString CleanFileName(const QString& text)
{
    QString clean = text;
    for (const QChar c : {QChar(0xFF1A), QChar(u':'), QChar(u'/'), QChar(u'*'), QChar(u'?'), QChar(u'<'),
                          QChar(u'>'), QChar(u'|')})
        clean.replace(c, QLatin1Char('_'));
    return clean;
}

QString ExcludeBackSlash(const QString& folder)
{
    if (folder.endsWith(QDir::separator()))
        return folder.chopped(1);
    return folder;
}

QString NameBeforeFirstDot(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.left(dot);
}

QString ExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return fileName.mid(dot + 1).toLower();
}

namespace {

// "name(n)", the numbered variant of a name.
QString numbered(const QString& name, qint64 n)
{
    return name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
}

} // namespace

QString GetFreeFileName(const QString& folder, const QString& name, const QString& extension,
                        bool withExtension)
{
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString dir = ProgramFolder::withTrailingSeparator(folder);
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    for (qint64 n = 1;; ++n) {
        const QString free = numbered(name, n);
        if (!NameTaken(dir + free + ext))
            return withExtension ? free + ext : free;
    }
}

QString MegabytesText(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 2) + QStringLiteral("MB");
}

double FreeSpaceGB(const QString& path)
{
    if (path.isEmpty())
        return 0;
    return double(FreeDiskSpaceBytes(path)) / 1024.0 / 1024.0 / 1024.0;
}

bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString PartialFileOf(const QString& target)
{
    return target + QStringLiteral(".part");
}

bool NameTaken(const QString& path)
{
    // A stream's work folder "<target>.parts" belongs to the job that saves into the target.
    return FileExists(path) || FileExists(PartialFileOf(path)) || QFileInfo(path + QStringLiteral(".parts")).isDir();
}

namespace {

// A file as it was when this program made it: another file under its name, or the same
// file changed by someone else, no longer matches.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

QHash<QString, FileStamp>& ownFiles()
{
    static QHash<QString, FileStamp> files;
    return files;
}

bool isOwnUnchanged(const QString& path)
{
    const auto it = ownFiles().constFind(path);
    return it != ownFiles().cend() && stampOf(path) == *it;
}

// Renames without replacing: the system refuses atomically when the name is taken. A file
// system without that kind of rename takes a hard link and an unlink, which refuse the
// same way.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

QString cannotMove(const QString& target, int error)
{
    return QStringLiteral("Cannot move the download into \"%1\": %2")
        .arg(target, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

Landing MoveIntoPlace(const QString& from, const QString& target, Replace replace)
{
    const QFileInfo info(target);
    const QString folder = ProgramFolder::withTrailingSeparator(info.path());
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QByteArray source = QFile::encodeName(from);
    if (replace == Replace::Always || isOwnUnchanged(target)) {
        if (std::rename(source.constData(), QFile::encodeName(target).constData()) != 0)
            return {{}, cannotMove(target, errno)};
        RememberOwnFile(target);
        return {target, {}};
    }
    for (qint64 n = 0;; ++n) {
        const QString candidate = n == 0 ? target : folder + numbered(base, n) + ext;
        // Another transfer's partial file waits for this name.
        if (n > 0 && NameTaken(candidate))
            continue;
        const int error = renameNoReplace(source, QFile::encodeName(candidate));
        if (error == 0) {
            RememberOwnFile(candidate);
            return {candidate, {}};
        }
        if (error != EEXIST)
            return {{}, cannotMove(candidate, error)};
    }
}

void RememberOwnFile(const QString& path)
{
    if (const auto stamp = stampOf(path))
        ownFiles().insert(path, *stamp);
}
