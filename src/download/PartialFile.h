#pragma once

#include <QFile>
#include <QString>

#include <optional>

// The file an HTTP transfer writes into, "<target>.part" beside its target. It replaces the
// target only when the body is complete, so that nothing is ever left under the target's
// name by a failure, a cancel or the end of the program; Stop keeps it for a resume.
class PartialFile {
public:
    static QString pathOf(const QString& target);
    // Removes the partial file of `target` and what is known about it (Delete of a job).
    static bool remove(const QString& target);
    // A transfer of `url` into `target` would continue the partial file there: it was
    // written from the same address, and the target itself is not there yet.
    static bool continues(const QString& target, const QString& url);
    // The target in `folder` (ends in the separator) whose partial file a transfer of `url`
    // would continue; empty when there is none.
    static QString leftBy(const QString& url, const QString& folder);

    void setTarget(const QString& target);
    QString target() const { return m_target; }
    QString path() const { return pathOf(m_target); }
    // Its length on disk; 0 when it is missing.
    qint64 sizeOnDisk() const;

    // Makes sure it can be written (created empty when missing, its content kept); the
    // reason when it cannot.
    std::optional<QString> create();
    // Opens it for writing at `offset`, cutting it there (created when missing). The reason
    // when it cannot be opened.
    std::optional<QString> openAt(qint64 offset);
    // Opens it for writing anywhere, its content kept (created when missing): pieces of
    // the body land at their own offsets.
    std::optional<QString> openKeeping() { return open(); }
    bool isOpen() const { return m_file.isOpen(); }
    // Writes straight to the disk; the reason when the bytes do not all land ("disk full").
    std::optional<QString> write(const char* data, qint64 size);
    // As write, at `offset` (past the end leaves a hole that a later piece fills).
    std::optional<QString> writeAt(qint64 offset, const char* data, qint64 size);
    void close();
    // Closes it and moves it into the target's place, or beside it under the first free
    // numbered name when a file is there already (an existing file is replaced only with
    // `replace`, for the program's own files); the reason when it cannot. savedPath() then
    // says where it went.
    std::optional<QString> commit(bool replace = false);
    QString savedPath() const { return m_saved; }

    // The reason for a failed write with the system's error number.
    static QString writeFailure(int errorNumber);

private:
    std::optional<QString> open();

    QString m_target;
    QString m_saved;
    QFile m_file;
};
