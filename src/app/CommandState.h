#pragma once

#include "jobs/JobStatus.h"

// Which job commands are enabled: the four job buttons and the job menu's items.
// The row-click, reset, Start/Stop/Delete and hover rules change it; the main
// window shows it.
struct CommandState {
    bool SpeedBtnStart = true;
    bool SpeedBtnStop = true;
    bool SpeedBtnDelete = true;
    bool SpeedBtnLocation = true;
    bool mnuResume = true;
    bool mnuStop = true;
    bool mnuPlay = true;
    bool mnuConvert = false;
    bool mnuCopyURL = true;
    bool mnuDelete = true;
    bool mnuLocation = true;

    bool operator==(const CommandState&) const = default;
};

// What a double-click on a row does.
enum class DoubleClickCommand { Stop, Play, Start };

// The rules that enable and disable the job commands from the selected row's state.
class CommandRules {
public:
    // A row click. Returns true when the job menu is to be shown now (the right
    // button went down on the list); the right-button flag is cleared then.
    // hasSelection is ignored on an empty list.
    bool ItemClick(CommandState& state, bool listEmpty, bool hasSelection, const JobStatus& status);
    // ReSetBtnState: the row part of a click, without the menu and Convert.
    static void ReSetBtnState(CommandState& state, bool hasSelection, const JobStatus& status);

    static DoubleClickCommand doubleClick(const JobStatus& status);

    // Mouse down on the list: remembers whether it was the right button.
    void listMouseDown(bool rightButton) { rightButtonDown_ = rightButton; }
    bool rightButtonDown() const { return rightButtonDown_; }

    // Start pressed on a row that does not show a percentage.
    static void startPressed(CommandState& state);
    // A dialog started its job: Stop and Delete on, Start off.
    static void jobStarted(CommandState& state);
    // After Stop found the row's runner.
    static void stopDone(CommandState& state);
    static void deleteDone(CommandState& state);
    // The menu items change their own states before running the command.
    static void resumeMenu(CommandState& state);
    static void stopMenu(CommandState& state);
    static void deleteMenu(CommandState& state);

    // The pointer entered Start or Stop.
    static void startStopEntered(CommandState& state, bool hasSelection);
    // The pointer moved over the window's own surface at (x, y).
    static void surfaceMoved(CommandState& state, int x, int y);

private:
    static void applyRow(CommandState& state, const JobStatus& status);

    bool rightButtonDown_ = false;
};
