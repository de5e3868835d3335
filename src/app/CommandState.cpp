#include "app/CommandState.h"

void CommandRules::applyRow(CommandState& s, const JobStatus& status)
{
    const bool busy = status.isBusy();
    s.SpeedBtnStart = !busy;
    s.SpeedBtnStop = busy;
    s.SpeedBtnLocation = true;
    s.mnuPlay = !busy;
    s.SpeedBtnDelete = true;
    s.mnuResume = !busy;
    s.mnuStop = busy;
    s.mnuLocation = !busy;
    s.mnuDelete = true;
    if (status.kind() == JobStatus::Kind::Cancelled) {
        s.SpeedBtnLocation = true;
        s.mnuPlay = false;
        s.mnuLocation = false;
    }
}

bool CommandRules::ItemClick(CommandState& s, bool listEmpty, bool hasSelection, const JobStatus& status)
{
    if (listEmpty) {
        s.SpeedBtnDelete = false;
        s.SpeedBtnLocation = true;
        s.mnuPlay = false;
        s.SpeedBtnStart = false;
        s.SpeedBtnStop = false;
        return false;
    }
    if (!hasSelection)
        return false;
    applyRow(s, status);
    s.mnuConvert = !s.mnuStop;
    if (!rightButtonDown_)
        return false;
    rightButtonDown_ = false;
    return true;
}

void CommandRules::ReSetBtnState(CommandState& s, bool hasSelection, const JobStatus& status)
{
    if (hasSelection)
        applyRow(s, status);
}

DoubleClickCommand CommandRules::doubleClick(const JobStatus& status)
{
    if (status.isInMotion())
        return DoubleClickCommand::Stop;
    if (status.kind() == JobStatus::Kind::Finished)
        return DoubleClickCommand::Play;
    if (status.kind() != JobStatus::Kind::None)
        return DoubleClickCommand::Start;
    return DoubleClickCommand::Stop;
}

void CommandRules::startPressed(CommandState& s)
{
    s.SpeedBtnStop = true;
    s.SpeedBtnStart = false;
}

void CommandRules::jobStarted(CommandState& s)
{
    s.SpeedBtnDelete = true;
    startPressed(s);
}

void CommandRules::stopDone(CommandState& s)
{
    s.SpeedBtnStop = false;
    s.mnuStop = false;
    s.SpeedBtnStart = true;
    s.mnuResume = true;
}

void CommandRules::deleteDone(CommandState& s)
{
    s.SpeedBtnDelete = false;
    s.SpeedBtnStart = false;
    s.SpeedBtnStop = false;
    s.SpeedBtnLocation = true;
}

void CommandRules::resumeMenu(CommandState& s)
{
    s.mnuResume = false;
    s.mnuStop = true;
}

void CommandRules::stopMenu(CommandState& s)
{
    s.mnuStop = false;
    s.mnuResume = true;
}

void CommandRules::deleteMenu(CommandState& s)
{
    s.mnuDelete = false;
    s.mnuStop = false;
    s.mnuResume = false;
    s.mnuLocation = false;
}

void CommandRules::startStopEntered(CommandState& s, bool hasSelection)
{
    if (!hasSelection)
        s.SpeedBtnStart = false;
}

void CommandRules::surfaceMoved(CommandState& s, int x, int y)
{
    if (x >= 360 || y >= 145)
        return;
    s.SpeedBtnStart = false;
    s.SpeedBtnStop = false;
    s.SpeedBtnDelete = false;
    s.mnuResume = false;
    s.mnuStop = false;
    s.mnuDelete = false;
    s.mnuLocation = false;
}
