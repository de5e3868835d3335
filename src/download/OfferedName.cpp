#include "download/OfferedName.h"

#include "download/StringOperation.h"
#include "platform/WebName.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// A title is a label for people: long ones are cut, and blanks of any kind become one.
constexpr qsizetype MaxNameLength = 80;

QString tidy(const QString& text)
{
    QString name = CleanFileName(text.simplified());
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return WebName::cleaned(name.left(MaxNameLength));
}

// The value of one parameter, quoted or not; empty when absent.
QString parameter(const QString& header, const QString& name)
{
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1\\s*=\\s*(\"((?:[^\"\\\\]|\\\\.)*)\"|[^;\\s]*)")
                                    .arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(header);
    if (!m.hasMatch())
        return QString();
    if (m.capturedLength(2) > 0 || m.captured(1).startsWith(QLatin1Char('"'))) {
        QString value = m.captured(2);
        value.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
        return value;
    }
    return m.captured(1);
}

// RFC 5987: charset'language'percent-encoded bytes.
QString extendedValue(const QString& value)
{
    const qsizetype first = value.indexOf(QLatin1Char('\''));
    const qsizetype second = first < 0 ? -1 : value.indexOf(QLatin1Char('\''), first + 1);
    if (second < 0)
        return QString();
    const QString charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1).toLatin1());
    if (charset == u"utf-8")
        return QString::fromUtf8(bytes);
    if (charset == u"iso-8859-1")
        return QString::fromLatin1(bytes);
    return QString();
}

} // namespace

QString OfferedName::DispositionFileName(const QString& contentDisposition)
{
    QString name = extendedValue(parameter(contentDisposition, QStringLiteral("filename*")));
    if (name.isEmpty())
        name = parameter(contentDisposition, QStringLiteral("filename"));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString OfferedName::ExtensionOfType(const QString& contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == u"audio/mpeg")
        return QStringLiteral("mp3");
    if (type == u"video/x-matroska")
        return QStringLiteral("mkv");
    if (type == u"video/quicktime")
        return QStringLiteral("mov");
    if (!type.startsWith(u"video/") && !type.startsWith(u"audio/"))
        return QString();
    QString subtype = type.section(QLatin1Char('/'), 1);
    if (subtype.startsWith(u"x-"))
        subtype.remove(0, 2);
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    return plain.match(subtype).hasMatch() ? subtype : QString();
}

OfferedName OfferedName::From(const QString& contentDisposition, const QString& pageTitle, const QString& contentType)
{
    const QString file = tidy(DispositionFileName(contentDisposition));
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        return {file.left(dot), WebName::extension(file.mid(dot + 1).toLower())};
    if (!file.isEmpty())
        return {file, ExtensionOfType(contentType)};
    const QString title = tidy(pageTitle);
    if (title.isEmpty())
        return {};
    return {title, ExtensionOfType(contentType)};
}
