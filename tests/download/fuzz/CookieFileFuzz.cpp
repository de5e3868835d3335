// Fuzz target over the cookie file reader: any text gives cookies that keep the reader's
// promises, and their header for a few addresses never holds what could end the line or
// reach an address that is not the cookie's own.
#include "download/CookieFile.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool promise)
{
    if (!promise)
        std::abort();
}

bool lineSafe(const QByteArray& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<CookieFile::Cookie> cookies = CookieFile::parse(text);
    for (const CookieFile::Cookie& cookie : cookies) {
        require(!cookie.domain.isEmpty() && !cookie.domain.startsWith('.') && cookie.domain == cookie.domain.toLower());
        require(cookie.path.startsWith('/') && !cookie.name.isEmpty() && cookie.expires >= 0);
        require(lineSafe(cookie.name) && lineSafe(cookie.value) && !cookie.name.contains('=') && !cookie.value.contains(';'));
        // A cookie goes to its own host, and to nobody over a scheme other than http(s).
        const QUrl own(QStringLiteral("https://") + QString::fromLatin1(cookie.domain) + QString::fromLatin1(cookie.path));
        if (own.isValid() && own.host(QUrl::FullyEncoded).toLatin1() == cookie.domain
            && own.path(QUrl::FullyEncoded).toLatin1() == cookie.path)
            require(CookieFile::headerFor({cookie}, own, 0).contains(cookie.name + '=' + cookie.value));
        QUrl ftp = own;
        ftp.setScheme(QStringLiteral("ftp"));
        require(CookieFile::headerFor({cookie}, ftp, 0).isEmpty());
        require(CookieFile::headerFor({cookie}, QUrl(QStringLiteral("http://tidewatch.invalid/")), 0).isEmpty()
                || cookie.domain == "tidewatch.invalid" || cookie.domain == "invalid");
    }
    for (const char* address : {"http://example.org/", "https://a.example.org/media/x", "http://127.0.0.1:8080/"})
        require(lineSafe(CookieFile::headerFor(cookies, QUrl(QString::fromLatin1(address)), 1000)));
    return 0;
}
