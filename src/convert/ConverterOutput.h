#pragma once

#include <QStringView>

#include <optional>

// Reads the converter's console output one chunk at a time, each chunk on its own: the
// length of the media from "Duration: HH:MM:SS" (looked for until it is found once) and
// the position reached from "time=" followed by seconds.
class ConverterOutput {
public:
    // Examines one chunk; gives the position in whole seconds (halves to even) when the
    // chunk carries a positive position, the first one when it carries several.
    std::optional<int> Read(QStringView chunk);

    // The length in whole seconds; 0 while unknown.
    int Duration() const { return m_duration; }
    bool DurationFound() const { return m_durationFound; }

    // The decimal number at the start of text ("." as the point whatever the locale),
    // leading blanks skipped; 0 when the text does not start with a number.
    static double ReadNumber(QStringView text);
    // Whole seconds of "HH:MM:SS", each part read as a number; 0 without three parts.
    static int ClockSeconds(QStringView text);

private:
    bool m_durationFound = false;
    int m_duration = 0;
};
