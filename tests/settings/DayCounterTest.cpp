#include "settings/AppSettings.h"
#include "settings/DayCounter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QDate Today(2026, 3, 5);

struct DayFixture : ::testing::Test {
    QTemporaryDir dir;
    cInifile ini;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini.setPath(dir.filePath(QStringLiteral("setting.ini")));
    }
    void writeFile(const QByteArray& bytes)
    {
        QFile f(ini.Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QString stored(const QString& key) { return SettingsStore::readEntry(ini, SettingKeys::General, key); }
};

TEST(DayCounterText, MonthDayYearWithLeadingZeros)
{
    EXPECT_EQ(DayCounter::dayText(Today), QStringLiteral("03-05-2026"));
    EXPECT_EQ(DayCounter::dayText(QDate(2026, 12, 31)), QStringLiteral("12-31-2026"));
}

struct CountCase {
    const char* name;
    QByteArray file;
    QString runDay;
    qint32 runDays;
};

class DayCount : public DayFixture, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DayCount, CountsDaysOfUse)
{
    const CountCase& c = GetParam();
    writeFile(c.file);
    const DayCounter::Count count = DayCounter::run(ini, Today);
    EXPECT_EQ(count.RunDay, c.runDay);
    EXPECT_EQ(count.RunDays, c.runDays);
    EXPECT_EQ(stored(SettingKeys::RunDay), c.runDay);
    EXPECT_EQ(stored(SettingKeys::RunDays), QString::number(c.runDays));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayCount,
    ::testing::Values(
        CountCase{"first_start_shipped_file", "[General]\nRunDay=\nRunDays=1\n", "03-05-2026", 1},
        CountCase{"first_start_no_entries", "", "03-05-2026", 1},
        CountCase{"same_day_changes_nothing", "[General]\nRunDay=03-05-2026\nRunDays=6\n", "03-05-2026", 6},
        CountCase{"next_day_adds_one", "[General]\nRunDay=03-04-2026\nRunDays=6\n", "03-05-2026", 7},
        CountCase{"days_apart_add_one", "[General]\nRunDay=01-01-2025\nRunDays=6\n", "03-05-2026", 7},
        CountCase{"zero_days_counts_today", "[General]\nRunDay=03-05-2026\nRunDays=0\n", "03-05-2026", 1},
        CountCase{"days_not_a_number", "[General]\nRunDay=03-05-2026\nRunDays=many\n", "03-05-2026", 1},
        CountCase{"days_at_top_of_range_stay", "[General]\nRunDay=03-04-2026\nRunDays=2147483647\n", "03-05-2026",
                  2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DayFixture, SameDayLeavesFileUntouched)
{
    const QByteArray before = "[General]\r\nRunDay=03-05-2026\r\nRunDays=6\r\n";
    writeFile(before);
    DayCounter::run(ini, Today);
    QFile f(ini.Path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Several starts a day on scattered calendar days: the weekly check falls on exactly the
// starts of the 7th, 14th and 21st day of use.
TEST_F(DayFixture, WeeklyCheckDueOnEverySeventhDayOfUse)
{
    QDate day(2026, 1, 1);
    for (int dayOfUse = 1; dayOfUse <= 22; ++dayOfUse) {
        day = day.addDays(1 + dayOfUse % 3);
        for (int start = 0; start < 2; ++start) {
            const DayCounter::Count count = DayCounter::run(ini, day);
            ASSERT_EQ(count.RunDays, dayOfUse);
            EXPECT_EQ(DayCounter::NeedCheckUpdate(AppSettings::OneWeek, count.RunDays), dayOfUse % 7 == 0)
                << "day of use " << dayOfUse;
            EXPECT_EQ(DayCounter::NeedCheckUpdate(AppSettings::TwoWeeks, count.RunDays), dayOfUse == 14)
                << "day of use " << dayOfUse;
        }
    }
}

TEST(NeedCheckUpdate, ByInterval)
{
    struct Case {
        int interval;
        qint32 days;
        bool due;
    };
    const Case cases[] = {
        {AppSettings::Never, 7, false},      {AppSettings::Never, 30, false},
        {AppSettings::OneWeek, 7, true},     {AppSettings::OneWeek, 8, false},
        {AppSettings::TwoWeeks, 7, false},   {AppSettings::TwoWeeks, 28, true},
        {AppSettings::OneMonth, 30, true},   {AppSettings::OneMonth, 31, false},
        {AppSettings::ThreeMonths, 30, false}, {AppSettings::ThreeMonths, 90, true},
        {5, 7, false},                       {-1, 7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayCounter::NeedCheckUpdate(c.interval, c.days), c.due) << c.interval << " / " << c.days;
}

} // namespace
