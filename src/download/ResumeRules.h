#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkReply>
#include <QString>

#include <optional>

// How an HTTP transfer continues a partial file, and which failures it tries again.
namespace ResumeRules {

// A Content-Range value: "bytes 100-199/1000", "bytes 100-199/*" (total -1), "bytes */1000"
// (first and last -1).
struct ContentRange {
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};
std::optional<ContentRange> parseContentRange(QByteArrayView value);

// The If-Range value for a resource: its ETag when it is a strong one, else its
// Last-Modified, else empty (then a range is asked only when the total size is known).
QByteArray validatorOf(QByteArrayView etag, QByteArrayView lastModified);

enum class Action {
    WriteFromStart,      // the whole body follows: the partial file starts over from zero
    Append,              // the rest follows: it is appended at the asked offset
    CompleteFromPartial, // the partial file already holds the whole body
    StartOver,           // the answer does not fit the partial file: ask again for everything
    Retry,               // a passing failure of the server
    Fail,                // a failure that asking again does not mend
};

// What to do with an answer of `status` (with its Content-Range, if any) to a request for
// the bytes from `offset` on (0: the whole body) of a body of `knownTotal` bytes (-1 unknown).
Action judge(int status, const std::optional<ContentRange>& range, qint64 offset, qint64 knownTotal);

// Whether a network error is a broken connection or a timeout that a retry may mend.
bool isTransient(QNetworkReply::NetworkError error);

// "404 Not Found": the status and the server's own text for it.
QString statusReason(int status, const QString& phrase);

} // namespace ResumeRules
