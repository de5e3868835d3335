#include "platform/WebName.h"

#include <QList>

namespace {

// Characters that may not stay in a name: they end the name early for the system (NUL),
// stand for keys or lines in a terminal (C0, DEL, C1), turn the text around on screen so
// that "gpj.exe" reads as "exe.jpg", or are an invisible mark that readers of UTF-8 drop.
bool refused(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool blank(char32_t c)
{
    return c == u' ' || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

qsizetype utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Whole characters, each a code point: a surrogate without its partner is no character
// and has no UTF-8 form, so it goes.
QList<char32_t> codePoints(const QString& text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (!c.isSurrogate()) {
            points.append(c.unicode());
        }
    }
    return points;
}

bool leading(char32_t c)
{
    return c == u'-' || c == u'.' || blank(c);
}

QString cut(const QString& name, qsizetype maxBytes, WebName::Keep keep)
{
    QList<char32_t> points;
    qsizetype bytes = 0;
    for (const char32_t c : codePoints(name)) {
        if (refused(c))
            continue;
        points.append(c == u'/' ? char32_t(u'_') : c);
        bytes += utf8Bytes(c);
    }
    qsizetype first = 0;
    qsizetype end = points.size();
    if (keep == WebName::Keep::End) {
        while (first < end && bytes > maxBytes)
            bytes -= utf8Bytes(points[first++]);
    }
    while (first < end && leading(points[first]))
        bytes -= utf8Bytes(points[first++]);
    while (end > first && bytes > maxBytes)
        bytes -= utf8Bytes(points[--end]);
    while (end > first && blank(points[end - 1]))
        --end;
    return QString::fromUcs4(points.constData() + first, end - first);
}

} // namespace

namespace WebName {

QString cleaned(const QString& name, Keep keep)
{
    return cut(name, MaxBytes, keep);
}

QString fileName(const QString& name, const QString& fallback)
{
    QString clean = cleaned(name);
    if (clean.isEmpty())
        clean = cleaned(fallback);
    return clean.isEmpty() ? QStringLiteral("download") : clean;
}

QString extension(const QString& extension)
{
    return cut(extension, MaxExtensionBytes, Keep::Start);
}

} // namespace WebName
