/*
 * Parses Content-Range and judges, from an answer's status and range, what a resumed HTTP transfer
 * does with its partial file. It also picks the If-Range validator, sorts network errors into
 * those worth a retry, and formats a status for messages.
 */
#include "download/ResumeRules.h"

namespace ResumeRules {

namespace {

std::optional<qint64> number(QByteArrayView text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // toLongLong accepts a sign, so negatives and a leading '+' are refused here: "+5" gives none.
    if (!ok || n < 0 || text.trimmed().startsWith('+'))
        return std::nullopt;
    return n;
}

} // namespace

std::optional<ContentRange> parseContentRange(QByteArrayView value)
{
    value = value.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    value = value.sliced(6).trimmed();
    const qsizetype slash = value.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    ContentRange range;
    const QByteArrayView span = value.first(slash).trimmed();
    const QByteArrayView total = value.sliced(slash + 1).trimmed();
    if (total != "*") {
        const auto n = number(total);
        if (!n)
            return std::nullopt;
        range.total = *n;
    }
    if (span == "*")
        return range.total >= 0 ? std::optional(range) : std::nullopt;
    const qsizetype dash = span.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const auto first = number(span.first(dash));
    const auto last = number(span.sliced(dash + 1));
    // last is a byte index, so "bytes 0-1000/1000" is refused while "bytes 0-999/1000" passes.
    if (!first || !last || *last < *first || (range.total >= 0 && *last >= range.total))
        return std::nullopt;
    range.first = *first;
    range.last = *last;
    return range;
}

QByteArray validatorOf(QByteArrayView etag, QByteArrayView lastModified)
{
    etag = etag.trimmed();
    // A weak ETag may not stand in If-Range.
    if (etag.startsWith('"') && etag.endsWith('"') && etag.size() >= 2)
        return etag.toByteArray();
    return lastModified.trimmed().toByteArray();
}

Action judge(int status, const std::optional<ContentRange>& range, qint64 offset, qint64 knownTotal)
{
    if (status == 206) {
        // The range must start at the offset and run to the end: at offset 100 of 1000, "bytes
        // 100-999/1000" appends, but "bytes 100-499/1000" does not.
        const bool fits = range && range->first == offset && range->total >= 0 && range->last == range->total - 1
            && (knownTotal < 0 || range->total == knownTotal);
        if (fits)
            return Action::Append;
        // At offset 0 the request was already for everything, so starting over would only ask the
        // same thing again.
        return offset > 0 ? Action::StartOver : Action::Fail;
    }
    // A 200 to a range request means the server sent the whole body anyway.
    if (status >= 200 && status < 300)
        return Action::WriteFromStart;
    if (status == 416 && offset > 0) {
        const bool whole = offset == knownTotal || (range && range->total == offset);
        return whole ? Action::CompleteFromPartial : Action::StartOver;
    }
    if (status >= 500 && status < 600)
        return Action::Retry;
    // A 416 at offset 0, and every 3xx or 4xx, ends here.
    return Action::Fail;
}

bool isTransient(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

QString statusReason(int status, const QString& phrase)
{
    const QString text = phrase.trimmed();
    // With an empty phrase, 404 gives just "404".
    return text.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + text;
}

} // namespace ResumeRules
