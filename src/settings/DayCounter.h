#pragma once

#include "settings/cInifile.h"

#include <QDate>
#include <QString>

// Counts the distinct days on which the program started, in "setting.ini" section
// "General" ("RunDay" as mm-dd-yyyy, "RunDays"); the automatic update check runs on
// every start of each 7th, 14th, 30th or 90th such day.
namespace DayCounter {

struct Count {
    QString RunDay;
    qint32 RunDays = 0;
};

// "MM-dd-yyyy".
QString dayText(const QDate& day);

// Runs once per start: the first start ever sets day 1, the first start on a new day adds
// one, any other start changes nothing. Writes go through `ini`.
Count run(cInifile& ini, const QDate& today);

// Whether the automatic check is due, by the "Check for update automatically" index.
bool NeedCheckUpdate(int updateInterval, qint32 runDays);

} // namespace DayCounter
