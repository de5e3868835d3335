/*
 * Parses a number leniently from the start of a text and checks the minimum seconds against 1 to
 * 200 with it.
 */
#include "settings/EditRules.h"

namespace EditRules {

double lenientNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // The taken text starts at the sign, if any, so "  -3.5abc" yields "-3.5", which reads as
    // -3.5.
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    const auto digits = [&] {
        while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i;
    };
    digits();
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        digits();
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}

bool acceptsMinSeconds(const QString& text)
{
    // A blank or non-numeric text reads as 0, which is below the range and so is refused.
    const double seconds = lenientNumber(text);
    return seconds >= MinSecondsLow && seconds <= MinSecondsHigh;
}

} // namespace EditRules
