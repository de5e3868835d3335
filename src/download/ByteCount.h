#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>

// A byte count of the download events: a signed 64-bit fixed-point number with four
// decimals (the value times 10,000). HTTP counts are whole; RTMP counts come from
// kilobytes with decimals and may carry a fraction.
struct ByteCount {
    static constexpr qint64 Scale = 10000;

    qint64 raw = 0; // the value times Scale

    static constexpr ByteCount fromRaw(qint64 r) { return ByteCount{r}; }
    static constexpr ByteCount fromWhole(qint64 n) { return ByteCount{n * Scale}; }

    // Reads "1234.567" (digits, at most one "."; blanks around it allowed). Digits beyond
    // the fourth decimal are rounded half to even. Anything else is not a number.
    static std::optional<ByteCount> fromDecimalText(QStringView text);

    // The whole part, cut toward zero.
    constexpr qint64 whole() const { return raw / Scale; }
    constexpr ByteCount times(qint64 factor) const { return ByteCount{raw * factor}; }
    double toDouble() const { return double(raw) / double(Scale); }
    // "1264128" or "1234.567": no trailing zeros.
    QString toString() const;

    friend constexpr auto operator<=>(const ByteCount&, const ByteCount&) = default;
    friend std::ostream& operator<<(std::ostream& os, const ByteCount& c)
    {
        return os << c.toString().toStdString();
    }
};
Q_DECLARE_METATYPE(ByteCount)

// Average rate in bytes per millisecond, rounded to the nearest whole number with halves
// going to the even neighbour. Returns `previous` when no millisecond has passed.
qint32 averageRate(ByteCount bytes, quint32 elapsedMs, qint32 previous);
