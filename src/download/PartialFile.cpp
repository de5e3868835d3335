#include "download/PartialFile.h"

#include "download/ResumeRecords.h"
#include "platform/FileNames.h"

#include <QDir>

#include <cerrno>
#include <cstring>

QString PartialFile::pathOf(const QString& target)
{
    return PartialFileOf(target);
}

bool PartialFile::remove(const QString& target)
{
    ResumeRecords::forget(pathOf(target));
    return QFile::remove(pathOf(target));
}

bool PartialFile::continues(const QString& target, const QString& url)
{
    const auto record = ResumeRecords::find(pathOf(target));
    return record && record->url == url && !FileExists(target) && QFile(pathOf(target)).size() > 0;
}

QString PartialFile::leftBy(const QString& url, const QString& folder)
{
    const QString suffix = pathOf(QString()) + ResumeRecords::pathOf(QString());
    const QStringList records = QDir(folder).entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden);
    for (const QString& record : records) {
        const QString target = folder + record.chopped(suffix.size());
        if (continues(target, url))
            return target;
    }
    return {};
}

void PartialFile::setTarget(const QString& target)
{
    close();
    m_target = target;
    m_saved.clear();
}

qint64 PartialFile::sizeOnDisk() const
{
    return m_file.isOpen() ? m_file.size() : QFile(path()).size();
}

std::optional<QString> PartialFile::create()
{
    if (const auto why = open())
        return why;
    close();
    return std::nullopt;
}

std::optional<QString> PartialFile::open()
{
    close();
    m_file.setFileName(path());
    // Unbuffered: each piece goes straight to the disk, and a full disk says so at once.
    errno = 0;
    if (m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return std::nullopt;
    const int reason = errno;
    return QStringLiteral("Cannot create the file \"%1\": %2")
        .arg(path(), reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : m_file.errorString());
}

std::optional<QString> PartialFile::openAt(qint64 offset)
{
    if (const auto why = open())
        return why;
    if (!m_file.resize(offset) || !m_file.seek(offset)) {
        const QString why = m_file.errorString();
        m_file.close();
        return QStringLiteral("Cannot write the file \"%1\": %2").arg(path(), why);
    }
    return std::nullopt;
}

std::optional<QString> PartialFile::write(const char* data, qint64 size)
{
    errno = 0;
    if (m_file.write(data, size) == size)
        return std::nullopt;
    // The file layer may lose the system's reason, and it is the one the user needs.
    const int reason = errno;
    return reason != 0 ? writeFailure(reason) : m_file.errorString();
}

std::optional<QString> PartialFile::writeAt(qint64 offset, const char* data, qint64 size)
{
    if (m_file.pos() != offset && !m_file.seek(offset))
        return QStringLiteral("Cannot write the file \"%1\": %2").arg(path(), m_file.errorString());
    return write(data, size);
}

void PartialFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

std::optional<QString> PartialFile::commit(bool replace)
{
    close();
    const Landing landing = MoveIntoPlace(path(), m_target, replace ? Replace::Always : Replace::OwnFilesOnly);
    if (!landing.problem.isEmpty())
        return landing.problem;
    m_saved = landing.path;
    ResumeRecords::forget(path());
    return std::nullopt;
}

QString PartialFile::writeFailure(int errorNumber)
{
    if (errorNumber == ENOSPC || errorNumber == EDQUOT)
        return QStringLiteral("disk full");
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}
