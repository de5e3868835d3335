#include "download/ByteCount.h"

#include <limits>

namespace {

// n / d rounded half to even; d > 0.
qint64 divideHalfEven(qint64 n, qint64 d)
{
    const bool negative = n < 0;
    const quint64 un = negative ? quint64(0) - quint64(n) : quint64(n);
    const quint64 ud = quint64(d);
    quint64 q = un / ud;
    const quint64 r = un % ud;
    if (r * 2 > ud || (r * 2 == ud && (q & 1)))
        ++q;
    return negative ? -qint64(q) : qint64(q);
}

} // namespace

std::optional<ByteCount> ByteCount::fromDecimalText(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qint64 whole = 0;
    qint64 fraction = 0; // four decimals
    int decimals = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    bool roundUp = false;
    bool tieOrMore = false; // the fifth decimal decides; later ones only break a tie
    bool beyondTie = false;
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / Scale / 10;
    for (const QChar c : text) {
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        seenDigit = true;
        const int digit = c.unicode() - '0';
        if (!seenPoint) {
            if (whole > limit)
                return std::nullopt;
            whole = whole * 10 + digit;
        } else if (decimals < 4) {
            fraction = fraction * 10 + digit;
            ++decimals;
        } else if (decimals == 4) {
            tieOrMore = digit >= 5;
            roundUp = digit > 5;
            ++decimals;
        } else if (digit != 0) {
            beyondTie = true;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    while (decimals < 4) {
        fraction *= 10;
        ++decimals;
    }
    qint64 raw = whole * Scale + fraction;
    if (roundUp || (tieOrMore && beyondTie) || (tieOrMore && !roundUp && !beyondTie && (raw & 1)))
        ++raw;
    return ByteCount{raw};
}

QString ByteCount::toString() const
{
    QString text = QString::number(raw / Scale);
    qint64 fraction = raw % Scale;
    if (fraction != 0) {
        if (fraction < 0) {
            fraction = -fraction;
            if (raw > -Scale)
                text.prepend(u'-');
        }
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return text;
}

qint32 averageRate(ByteCount bytes, quint32 elapsedMs, qint32 previous)
{
    if (elapsedMs == 0)
        return previous;
    const qint64 rate = divideHalfEven(bytes.raw, qint64(elapsedMs) * ByteCount::Scale);
    if (rate > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (rate < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(rate);
}
