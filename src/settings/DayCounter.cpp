/*
 * Keeps the count of distinct run days in setting.ini's General section and decides from it
 * whether an update check is due. run() reads RunDay and RunDays through SettingsStore, adds one
 * day when the stored day differs from today and writes both back. NeedCheckUpdate then takes that
 * count with the update interval index.
 */
#include "settings/DayCounter.h"

#include "settings/AppSettings.h"

#include <limits>

namespace DayCounter {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("MM-dd-yyyy"));
}

Count run(cInifile& ini, const QDate& today)
{
    using SettingKeys::General;
    const QString todayText = dayText(today);
    Count count;
    count.RunDay = SettingsStore::readEntry(ini, General, SettingKeys::RunDay);
    // An empty RunDay means the first start ever.
    if (count.RunDay.isEmpty()) {
        count.RunDay = todayText;
        count.RunDays = 1;
        SettingsStore::writeEntry(ini, General, SettingKeys::RunDay, count.RunDay);
        SettingsStore::writeEntry(ini, General, SettingKeys::RunDays, QString::number(count.RunDays));
        return count;
    }
    bool ok = false;
    // A count that is not a number, or is negative, is taken as 0.
    count.RunDays = SettingsStore::readEntry(ini, General, SettingKeys::RunDays).trimmed().toInt(&ok);
    if (!ok || count.RunDays < 0)
        count.RunDays = 0;
    // No days counted yet: make the stored day differ from any date.
    if (count.RunDays == 0)
        count.RunDay = QStringLiteral("1");
    // A second start on the same day writes nothing.
    if (count.RunDay != todayText) {
        count.RunDay = todayText;
        // A count at the top of its range stays there rather than overflowing.
        if (count.RunDays < std::numeric_limits<qint32>::max())
            count.RunDays += 1;
        // The results of both writes are ignored; the returned count holds either way.
        SettingsStore::writeEntry(ini, General, SettingKeys::RunDay, count.RunDay);
        SettingsStore::writeEntry(ini, General, SettingKeys::RunDays, QString::number(count.RunDays));
    }
    return count;
}

bool NeedCheckUpdate(int updateInterval, qint32 runDays)
{
    int every = 0;
    switch (updateInterval) {
    case AppSettings::OneWeek: every = 7; break;
    case AppSettings::TwoWeeks: every = 14; break;
    case AppSettings::OneMonth: every = 30; break;
    case AppSettings::ThreeMonths: every = 90; break;
    default: return false;
    }
    // For example, with OneWeek, day 14 gives 14 % 7 == 0, so the check is due, while day 15 is
    // not. Never, or an unknown index, returns false above.
    return runDays % every == 0;
}

} // namespace DayCounter
