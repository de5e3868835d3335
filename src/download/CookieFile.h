#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class QUrl;

// The cookie file command-line downloaders read and write: one cookie a line, seven TAB
// fields (domain, whether its subdomains share it, path, for https only, expiry in seconds
// since 1970 or 0 for the session, name, value). "#HttpOnly_" before the domain marks a
// cookie hidden from scripts; any other line starting with "#" is a comment. A line that
// does not make a cookie is skipped, as the file's other readers do.
namespace CookieFile {

struct Cookie {
    QByteArray domain; // lower case, without a leading dot
    bool subdomains = false;
    QByteArray path;
    bool secure = false;
    qint64 expires = 0; // 0: for the session
    QByteArray name;
    QByteArray value;
    bool operator==(const Cookie&) const = default;
};

// The most of a file that is read: a cookie file is small, a larger one is not one.
constexpr qsizetype MaxBytes = 1024 * 1024;

// The cookies of the file's text. A later line for the same domain, path and name takes
// the earlier one's place.
QList<Cookie> parse(QByteArrayView text);

// The Cookie header for a request to `url` at `now` (seconds since 1970): the cookies whose
// domain, path, secure flag and expiry let them go there, longer paths first; empty when
// none may. Only http and https addresses get any.
QByteArray headerFor(const QList<Cookie>& cookies, const QUrl& url, qint64 now);

} // namespace CookieFile
