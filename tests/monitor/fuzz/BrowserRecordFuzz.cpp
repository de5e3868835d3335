// Fuzz target over the browser record reader: any bytes a 'B' frame may carry. A record it
// accepts keeps the promises the rest of the program builds on; a broken one stops the run.
#include "monitor/BrowserRecordReader.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool hasControl(const std::string& text)
{
    const QString s = QString::fromStdString(text);
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); });
}

bool breaksHeader(const std::string& value)
{
    return value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

void require(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result = BrowserRecordReader::Read(QByteArrayView(data, qsizetype(size)));
    require(result.record.has_value() != !result.error.empty());
    if (!result.record)
        return 0;
    const BrowserRecord& r = *result.record;
    const QUrl url(QString::fromStdString(r.url), QUrl::StrictMode);
    require(url.scheme() == u"http" || url.scheme() == u"https");
    require(!url.host().isEmpty());
    require(!hasControl(r.url) && !hasControl(r.pageUrl) && !hasControl(r.pageTitle));
    for (const std::string* value : {&r.request.referer, &r.request.cookie, &r.request.userAgent, &r.request.origin,
                                     &r.response.contentType, &r.response.contentRange,
                                     &r.response.contentDisposition, &r.response.etag, &r.response.lastModified})
        require(!breaksHeader(*value));
    (void)r.KnownSize();
    return 0;
}
