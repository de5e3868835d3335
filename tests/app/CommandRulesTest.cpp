#include "app/CommandState.h"

#include <gtest/gtest.h>

namespace {

struct RowClickCase {
    const char* question;
    JobStatus status;
    bool start, stop, location, play, del, resume, menuStop, menuLocation, convert;
};

class RowClick : public ::testing::TestWithParam<RowClickCase> {};

TEST_P(RowClick, CommandsFollowTheSelectedRow)
{
    const RowClickCase& c = GetParam();
    CommandRules rules;
    // Start from everything off so that each rule has to switch its command on.
    CommandState s{false, false, false, false, false, false, false, false, false, false, false};
    EXPECT_FALSE(rules.ItemClick(s, false, true, c.status));
    EXPECT_EQ(s.SpeedBtnStart, c.start);
    EXPECT_EQ(s.SpeedBtnStop, c.stop);
    EXPECT_EQ(s.SpeedBtnLocation, c.location);
    EXPECT_EQ(s.mnuPlay, c.play);
    EXPECT_EQ(s.SpeedBtnDelete, c.del);
    EXPECT_EQ(s.mnuResume, c.resume);
    EXPECT_EQ(s.mnuStop, c.menuStop);
    EXPECT_EQ(s.mnuLocation, c.menuLocation);
    EXPECT_EQ(s.mnuConvert, c.convert);
    EXPECT_EQ(s.mnuDelete, true);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RowClick,
    ::testing::Values(
        //                          start  stop   loc   play   del   resume mStop  mLoc   conv
        RowClickCase{"cancelled", JobStatus::Kind::Cancelled, true, false, true, false, true, true, false, false, true},
        RowClickCase{"42 percent", JobStatus::downloading(42), false, true, true, false, true, false, true, false, false},
        RowClickCase{"connecting is not busy", JobStatus::Kind::Connecting, true, false, true, true, true, true, false, true, true},
        RowClickCase{"preparing is not busy", JobStatus::Kind::Preparing, true, false, true, true, true, true, false, true, true},
        RowClickCase{"pending is not busy", JobStatus::Kind::Pending, true, false, true, true, true, true, false, true, true},
        RowClickCase{"rtmp in progress is not busy", JobStatus::downloading(-1), true, false, true, true, true, true, false, true, true},
        RowClickCase{"finished", JobStatus::Kind::Finished, true, false, true, true, true, true, false, true, true},
        RowClickCase{"failed can start again", JobStatus::failed(QStringLiteral("404 Not Found")), true, false, true, true, true, true, false, true, true},
        RowClickCase{"row being made is busy", JobStatus(), false, true, true, false, true, false, true, false, false},
        RowClickCase{"converting 7 percent", JobStatus::converting(7), false, true, true, false, true, false, true, false, false},
        RowClickCase{"waiting to retry is busy", JobStatus::retrying(1, 5, 2000, QStringLiteral("503")), false, true, true, false, true, false, true, false, false},
        RowClickCase{"recording is busy", JobStatus::recording(12), false, true, true, false, true, false, true, false, false}),
    [](const auto& info) {
        std::string name = info.param.question;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(RowClickOnList, FreshListDisablesStartStopDeleteAndPlayButKeepsLocation)
{
    CommandRules rules;
    CommandState s;
    s.SpeedBtnLocation = false;
    EXPECT_FALSE(rules.ItemClick(s, true, false, JobStatus()));
    EXPECT_FALSE(s.SpeedBtnStart);
    EXPECT_FALSE(s.SpeedBtnStop);
    EXPECT_FALSE(s.SpeedBtnDelete);
    EXPECT_FALSE(s.mnuPlay);
    EXPECT_TRUE(s.SpeedBtnLocation);
}

TEST(RowClickOnList, NoSelectionChangesNothing)
{
    CommandRules rules;
    CommandState s;
    s.SpeedBtnStop = false;
    const CommandState before = s;
    rules.listMouseDown(true);
    EXPECT_FALSE(rules.ItemClick(s, false, false, JobStatus::Kind::Cancelled));
    EXPECT_EQ(s, before);
}

TEST(RowClickOnList, RightButtonShowsTheMenuOnceOnly)
{
    CommandRules rules;
    CommandState s;
    rules.listMouseDown(true);
    EXPECT_TRUE(rules.ItemClick(s, false, true, JobStatus::Kind::Finished));
    EXPECT_FALSE(rules.ItemClick(s, false, true, JobStatus::Kind::Finished));
    rules.listMouseDown(true);
    rules.listMouseDown(false); // a later left press clears it
    EXPECT_FALSE(rules.ItemClick(s, false, true, JobStatus::Kind::Finished));
}

TEST(ResetButtons, LeavesConvertAloneAndIgnoresNoSelection)
{
    CommandState s;
    s.mnuConvert = false;
    CommandRules::ReSetBtnState(s, true, JobStatus::Kind::Cancelled);
    EXPECT_TRUE(s.SpeedBtnStart);
    EXPECT_FALSE(s.mnuPlay);
    EXPECT_FALSE(s.mnuConvert);

    CommandState untouched;
    untouched.SpeedBtnStart = false;
    CommandRules::ReSetBtnState(untouched, false, JobStatus::Kind::Cancelled);
    EXPECT_FALSE(untouched.SpeedBtnStart);
}

TEST(DoubleClick, DispatchesByStatus)
{
    const struct {
        JobStatus status;
        DoubleClickCommand command;
    } cases[] = {
        {JobStatus::Kind::Connecting, DoubleClickCommand::Stop},
        {JobStatus::Kind::Preparing, DoubleClickCommand::Stop},
        {JobStatus::Kind::Pending, DoubleClickCommand::Stop},
        {JobStatus::downloading(42), DoubleClickCommand::Stop},
        {JobStatus::downloading(-1), DoubleClickCommand::Stop},
        {JobStatus::recording(5), DoubleClickCommand::Stop},
        {JobStatus::retrying(1, 5, 2000, QString()), DoubleClickCommand::Stop},
        {JobStatus::Kind::Finished, DoubleClickCommand::Play},
        {JobStatus::Kind::Cancelled, DoubleClickCommand::Start},
        {JobStatus::failed(QStringLiteral("why")), DoubleClickCommand::Start},
        {JobStatus(), DoubleClickCommand::Stop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandRules::doubleClick(c.status), c.command) << c.status.text().toStdString();
}

TEST(Commands, MenuItemsSwitchThemselvesBeforeTheCommand)
{
    CommandState s;
    CommandRules::resumeMenu(s);
    EXPECT_FALSE(s.mnuResume);
    EXPECT_TRUE(s.mnuStop);
    CommandRules::stopMenu(s);
    EXPECT_TRUE(s.mnuResume);
    EXPECT_FALSE(s.mnuStop);
    CommandRules::deleteMenu(s);
    EXPECT_FALSE(s.mnuDelete || s.mnuStop || s.mnuResume || s.mnuLocation);
    EXPECT_TRUE(s.mnuPlay);

    CommandState d;
    d.SpeedBtnLocation = false;
    CommandRules::deleteDone(d);
    EXPECT_FALSE(d.SpeedBtnDelete || d.SpeedBtnStart || d.SpeedBtnStop);
    EXPECT_TRUE(d.SpeedBtnLocation);
}

TEST(Commands, PointerOverTheTopLeftOfTheWindowDisablesAllButLocation)
{
    CommandState inside;
    CommandRules::surfaceMoved(inside, 359, 144);
    EXPECT_FALSE(inside.SpeedBtnStart || inside.SpeedBtnStop || inside.SpeedBtnDelete);
    EXPECT_FALSE(inside.mnuResume || inside.mnuStop || inside.mnuDelete || inside.mnuLocation);
    EXPECT_TRUE(inside.SpeedBtnLocation);
    EXPECT_TRUE(inside.mnuPlay);

    for (const auto& [x, y] : {std::pair{360, 10}, std::pair{10, 145}}) {
        CommandState outside;
        CommandRules::surfaceMoved(outside, x, y);
        EXPECT_EQ(outside, CommandState()) << x << "," << y;
    }

    CommandState entered;
    CommandRules::startStopEntered(entered, true);
    EXPECT_TRUE(entered.SpeedBtnStart);
    CommandRules::startStopEntered(entered, false);
    EXPECT_FALSE(entered.SpeedBtnStart);
}

} // namespace
