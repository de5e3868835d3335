#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// An address another tool hands the program (`tidewatch URL... [--referer R]
// [--cookie-file F]`), with the headers that go with it. It is offered in the new-download
// dialog as an item the user asked for.
struct HandedJob {
    QString url;
    QByteArray referer;
    QByteArray cookie; // only the cookies of the file that may go to `url`
    bool operator==(const HandedJob&) const = default;
};

namespace HandedJobs {

// The command line's jobs, or why it is refused (for stderr). The cookie file is read
// here, by the starting process: its cookies travel in the instance message, never as
// arguments of another process. `now` (seconds since 1970) decides which have expired.
struct Reading {
    QList<HandedJob> jobs;
    QString problem;
};
Reading fromArguments(const QStringList& arguments, qint64 now);

// The instance message: the jobs as one JSON text. A message longer than MaxMessageBytes is
// neither sent nor read.
constexpr qsizetype MaxMessageBytes = 4 * 1024 * 1024;
QByteArray encode(const QList<HandedJob>& jobs);
// The jobs of a message; nothing unless every job in it is whole and names an http or
// https address.
std::optional<QList<HandedJob>> decode(const QByteArray& message);

} // namespace HandedJobs
