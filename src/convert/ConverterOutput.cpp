#include "convert/ConverterOutput.h"

#include <QList>
#include <QString>

#include <cmath>
#include <limits>

namespace {

constexpr QStringView durationMarker = u"Duration: ";
constexpr QStringView timeMarker = u"time=";
constexpr qsizetype fieldLength = 8;

// Rounds to a whole number, halves to even, kept within 32 bits.
int roundHalfEven(double value)
{
    const double r = std::nearbyint(value);
    if (!(r > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(r < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double ConverterOutput::ReadNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    bool ok = false;
    QString number = text.mid(start, i - start).toString();
    if (number.endsWith(u'.'))
        number.chop(1);
    const double value = number.toDouble(&ok);
    return ok ? value : 0;
}

int ConverterOutput::ClockSeconds(QStringView text)
{
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() < 3)
        return 0;
    const double seconds = ReadNumber(parts[0]) * 3600 + ReadNumber(parts[1]) * 60 + ReadNumber(parts[2]);
    return roundHalfEven(seconds);
}

std::optional<int> ConverterOutput::Read(QStringView chunk)
{
    QString text = chunk.toString();
    text.remove(QChar(u'\0'));

    if (!m_durationFound && m_duration == 0) {
        const qsizetype at = text.indexOf(durationMarker);
        if (at >= 0) {
            m_durationFound = true;
            m_duration = ClockSeconds(QStringView(text).mid(at + durationMarker.size(), fieldLength));
        }
    }

    const qsizetype at = text.indexOf(timeMarker);
    if (at < 0)
        return std::nullopt;
    const double position = ReadNumber(QStringView(text).mid(at + timeMarker.size(), fieldLength));
    // A position before the start says nothing about progress.
    if (!(position > 0))
        return std::nullopt;
    return roundHalfEven(position);
}
