#include "app/HandedJobs.h"

#include "download/CookieFile.h"
#include "download/NetworkRequests.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace HandedJobs {

namespace {

constexpr int kVersion = 1;

const QString kUsage = QStringLiteral("usage: tidewatch [URL...] [--referer ADDRESS] [--cookie-file FILE]");

// A header value with a line break or NUL could start a header line of its own.
bool fitsHeader(const QByteArray& value)
{
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

Reading refused(const QString& problem)
{
    return {{}, problem + u'\n' + kUsage};
}

// Header bytes travel through JSON one byte one character.
QString text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

std::optional<QByteArray> bytes(const QJsonValue& value)
{
    if (value.isUndefined())
        return QByteArray();
    if (!value.isString())
        return std::nullopt;
    const QString string = value.toString();
    if (std::any_of(string.begin(), string.end(), [](QChar c) { return c.unicode() > 0xFF; }))
        return std::nullopt;
    return string.toLatin1();
}

} // namespace

Reading fromArguments(const QStringList& arguments, qint64 now)
{
    QCommandLineParser parser;
    const QCommandLineOption referer(QStringLiteral("referer"), QString(), QStringLiteral("address"));
    const QCommandLineOption cookieFile(QStringLiteral("cookie-file"), QString(), QStringLiteral("file"));
    parser.addOption(referer);
    parser.addOption(cookieFile);
    if (!parser.parse(arguments))
        return refused(parser.errorText());
    const QStringList addresses = parser.positionalArguments();
    if (addresses.isEmpty()) {
        if (parser.isSet(referer) || parser.isSet(cookieFile))
            return refused(QStringLiteral("--referer and --cookie-file go with an address"));
        return {};
    }
    const QByteArray refererValue = parser.value(referer).toUtf8();
    if (!fitsHeader(refererValue))
        return refused(QStringLiteral("The referrer holds a line break"));

    QList<CookieFile::Cookie> cookies;
    if (parser.isSet(cookieFile)) {
        QFile file(parser.value(cookieFile));
        if (!file.open(QIODevice::ReadOnly))
            return refused(QStringLiteral("The cookie file %1 cannot be read: %2").arg(file.fileName(), file.errorString()));
        const QByteArray content = file.read(CookieFile::MaxBytes + 1);
        if (content.size() > CookieFile::MaxBytes)
            return refused(QStringLiteral("The cookie file %1 is too large for one").arg(file.fileName()));
        cookies = CookieFile::parse(content);
    }

    Reading reading;
    for (const QString& address : addresses) {
        // Typed or pasted by a person: a space is taken for %20.
        const QUrl url(address);
        if (const QString why = NetworkRequests::refusal(url); !why.isEmpty())
            return refused(why + QStringLiteral(": only http and https addresses are taken"));
        reading.jobs.append({url.toString(QUrl::FullyEncoded), refererValue, CookieFile::headerFor(cookies, url, now)});
    }
    return reading;
}

QByteArray encode(const QList<HandedJob>& jobs)
{
    QJsonArray list;
    for (const HandedJob& job : jobs) {
        QJsonObject entry{{QStringLiteral("url"), job.url}};
        if (!job.referer.isEmpty())
            entry.insert(QStringLiteral("referer"), text(job.referer));
        if (!job.cookie.isEmpty())
            entry.insert(QStringLiteral("cookie"), text(job.cookie));
        list.append(entry);
    }
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("v"), kVersion}, {QStringLiteral("jobs"), list}}).toJson(QJsonDocument::Compact);
    return message.size() > MaxMessageBytes ? QByteArray() : message;
}

std::optional<QList<HandedJob>> decode(const QByteArray& message)
{
    if (message.size() > MaxMessageBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(message);
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("v")) != QJsonValue(kVersion)
        || !root.value(QStringLiteral("jobs")).isArray())
        return std::nullopt;
    QList<HandedJob> jobs;
    const QJsonArray list = root.value(QStringLiteral("jobs")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject entry = value.toObject();
        const QJsonValue url = entry.value(QStringLiteral("url"));
        const std::optional<QByteArray> referer = bytes(entry.value(QStringLiteral("referer")));
        const std::optional<QByteArray> cookie = bytes(entry.value(QStringLiteral("cookie")));
        if (!value.isObject() || !url.isString() || !referer || !cookie || !fitsHeader(*referer) || !fitsHeader(*cookie))
            return std::nullopt;
        if (!NetworkRequests::refusal(QUrl(url.toString(), QUrl::StrictMode)).isEmpty())
            return std::nullopt;
        jobs.append({url.toString(), *referer, *cookie});
    }
    if (jobs.isEmpty())
        return std::nullopt;
    return jobs;
}

} // namespace HandedJobs
