#pragma once

#include <QString>

#include <functional>

class QWidget;
class frmOptions;
class frmUpdate;

// Where the program asks whether another version is published: at start-up on the days
// the check is due, and from the options window's "Check for update" button.
namespace UpdateStart {

using ShowMainWindow = std::function<void()>;

// Runs the check. When a version other than ours is published it opens the update wizard
// (modeless; cancelling or closing it calls showMainWindow) and returns true. Otherwise it
// shows nothing and returns false; *failure then tells why the check failed, or is empty
// when ours is the published version.
bool offerUpdate(const ShowMainWindow& showMainWindow, QString* failure = nullptr);

// offerUpdate, and showMainWindow as well when it offers nothing.
bool CheckForUpdate(const ShowMainWindow& showMainWindow, QString* failure = nullptr);

// The start-up step: when options says the check is due, CheckForUpdate; otherwise, or
// when the check fails, only showMainWindow.
void runAtStartUp(const frmOptions& options, const ShowMainWindow& showMainWindow);

// The "Check for update" button: the wizard, or "This is the latest version!", or a
// message naming why the check failed. A press while a check runs is ignored.
void checkFromOptions(QWidget* parent, const ShowMainWindow& showMainWindow);

// Answers the options window's "Check for update" button with checkFromOptions.
void connectOptionsButton(frmOptions& options, const ShowMainWindow& showMainWindow);

// The wizard while it is open, else null.
frmUpdate* openWizard();

} // namespace UpdateStart
