#include "monitor/BrowserRecordReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

struct Fault {
    std::string what;
};

QJsonValue field(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1StringView(name));
}

// An optional text field; a header value must not be able to start another header.
std::string text(const QJsonObject& object, const char* name, bool headerValue = false)
{
    const QJsonValue value = field(object, name);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw Fault{std::string(name) + " is not a text"};
    const QString s = value.toString();
    if (headerValue && (s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0))))
        throw Fault{std::string(name) + " holds a line break"};
    return s.toStdString();
}

std::optional<std::int64_t> wholeNumber(const QJsonObject& object, const char* name)
{
    const QJsonValue value = field(object, name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString()) {
        bool ok = false;
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            return n;
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        // Exactly representable whole numbers only (below 2^53).
        if (d >= 0 && d < 9007199254740992.0 && std::floor(d) == d)
            return std::int64_t(d);
    }
    throw Fault{std::string(name) + " is not a whole number"};
}

QJsonObject part(const QJsonObject& object, const char* name)
{
    const QJsonValue value = field(object, name);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw Fault{std::string(name) + " is not an object"};
    return value.toObject();
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

// An address with a control character is no address a browser sends: the whole record goes.
std::string address(const QJsonObject& object, const char* name)
{
    const std::string s = text(object, name);
    const QString chars = QString::fromStdString(s);
    if (std::any_of(chars.cbegin(), chars.cend(), isControl))
        throw Fault{std::string(name) + " holds a control character"};
    return s;
}

// A title is shown and becomes a file name: line breaks and tabs become blanks, the other
// control characters go.
std::string title(const QJsonObject& object, const char* name)
{
    QString s = QString::fromStdString(text(object, name));
    for (QChar& c : s) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    s.removeIf(isControl);
    return s.toStdString();
}

bool isWebAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

BrowserRecord read(const QJsonObject& o)
{
    const QJsonValue version = field(o, "v");
    if (!version.isDouble() || version.toDouble() != BrowserRecord::Version)
        throw Fault{"unknown record version"};
    BrowserRecord r;
    r.url = address(o, "url");
    if (!isWebAddress(r.url))
        throw Fault{"url is not an http or https address"};
    if (const std::string method = text(o, "method"); !method.empty())
        r.method = method;
    r.status = int(wholeNumber(o, "status").value_or(0));
    r.type = text(o, "type");
    r.pageUrl = address(o, "pageUrl");
    r.pageTitle = title(o, "pageTitle");
    // Tab numbers are whole numbers, -1 for requests outside a tab.
    const QJsonValue tab = field(o, "tabId");
    if (tab.isDouble()) {
        const double d = tab.toDouble();
        // A number the record cannot mean (1e57) is refused, not squeezed into 64 bits.
        if (!(d >= -1 && d < 9007199254740992.0) || std::floor(d) != d)
            throw Fault{"tabId is not a whole number"};
        r.tabId = std::int64_t(d);
    } else if (!tab.isUndefined() && !tab.isNull()) {
        throw Fault{"tabId is not a number"};
    }
    const QJsonValue user = field(o, "user");
    if (!user.isUndefined() && !user.isNull() && !user.isBool())
        throw Fault{"user is not true or false"};
    r.user = user.toBool();

    const QJsonObject request = part(o, "request");
    r.request.referer = text(request, "referer", true);
    r.request.cookie = text(request, "cookie", true);
    r.request.userAgent = text(request, "userAgent", true);
    r.request.origin = text(request, "origin", true);

    const QJsonObject response = part(o, "response");
    r.response.contentType = text(response, "contentType", true);
    r.response.contentLength = wholeNumber(response, "contentLength");
    r.response.contentRange = text(response, "contentRange", true);
    r.response.contentDisposition = text(response, "contentDisposition", true);
    r.response.etag = text(response, "etag", true);
    r.response.lastModified = text(response, "lastModified", true);
    return r;
}

} // namespace

namespace BrowserRecordReader {

Result Read(QByteArrayView json)
{
    if (json.size() > MaxRecordBytes)
        return {std::nullopt, "record too large"};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, "bad JSON"};
    if (!document.isObject())
        return {std::nullopt, "not a JSON object"};
    try {
        return {read(document.object()), {}};
    } catch (const Fault& fault) {
        return {std::nullopt, fault.what};
    }
}

} // namespace BrowserRecordReader
