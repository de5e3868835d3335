#include "download/stream/DashManifest.h"

#include <QXmlStreamReader>

namespace {

// Where a representation's kind comes from: its own mime type, else its adaptation set's
// mime type or content type.
QString kindOf(const QString& mimeType, const QString& contentType)
{
    if (mimeType.startsWith(QLatin1String("video/")) || contentType == QLatin1String("video"))
        return QStringLiteral("video");
    if (mimeType.startsWith(QLatin1String("audio/")) || contentType == QLatin1String("audio"))
        return QStringLiteral("audio");
    return {};
}

} // namespace

std::optional<double> DashManifest::parseDuration(QStringView text)
{
    if (!text.startsWith(u'P'))
        return std::nullopt;
    double total = 0;
    bool inTime = false;
    bool any = false;
    qsizetype start = 1;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'T') {
            if (i != start)
                return std::nullopt;
            inTime = true;
            start = i + 1;
            continue;
        }
        if (c.isDigit() || c == u'.')
            continue;
        bool ok = false;
        const double n = text.mid(start, i - start).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        double unit = 0;
        if (!inTime && c == u'Y') unit = 365 * 86400.0;
        else if (!inTime && c == u'M') unit = 30 * 86400.0;
        else if (!inTime && c == u'W') unit = 7 * 86400.0;
        else if (!inTime && c == u'D') unit = 86400;
        else if (inTime && c == u'H') unit = 3600;
        else if (inTime && c == u'M') unit = 60;
        else if (inTime && c == u'S') unit = 1;
        else return std::nullopt;
        total += n * unit;
        any = true;
        start = i + 1;
    }
    if (!any || start != text.size())
        return std::nullopt;
    return total;
}

std::optional<DashManifest> DashManifest::parse(const QByteArray& text)
{
    QXmlStreamReader xml(text);
    DashManifest manifest;
    bool seenMpd = false;
    QString setMime, setContentType;
    DashRepresentation pending;
    bool inRepresentation = false;
    auto addPending = [&] {
        const QString kind = kindOf(pending.mimeType.isEmpty() ? setMime : pending.mimeType, setContentType);
        if (pending.mimeType.isEmpty())
            pending.mimeType = setMime;
        if (kind == QLatin1String("video"))
            manifest.video.append(pending);
        else if (kind == QLatin1String("audio"))
            manifest.audio.append(pending);
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("Representation") && inRepresentation) {
                addPending();
                inRepresentation = false;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("MPD")) {
            seenMpd = true;
            manifest.dynamic = a.value(QLatin1String("type")) == QLatin1String("dynamic");
            if (const auto d = parseDuration(a.value(QLatin1String("mediaPresentationDuration"))))
                manifest.duration = *d;
        } else if (!seenMpd) {
            return std::nullopt;
        } else if (name == QLatin1String("AdaptationSet")) {
            setMime = a.value(QLatin1String("mimeType")).toString();
            setContentType = a.value(QLatin1String("contentType")).toString();
        } else if (name == QLatin1String("ContentProtection")) {
            manifest.isProtected = true;
        } else if (name == QLatin1String("Representation")) {
            pending = {};
            pending.id = a.value(QLatin1String("id")).toString();
            pending.mimeType = a.value(QLatin1String("mimeType")).toString();
            pending.codecs = a.value(QLatin1String("codecs")).toString();
            pending.bandwidth = a.value(QLatin1String("bandwidth")).toLongLong();
            pending.width = a.value(QLatin1String("width")).toInt();
            pending.height = a.value(QLatin1String("height")).toInt();
            inRepresentation = true;
        }
    }
    if (!seenMpd || xml.hasError())
        return std::nullopt;
    return manifest;
}
