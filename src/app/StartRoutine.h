#pragma once

#include <QString>

// What the start routine asks of the program, one call per step, so that the order
// and the early exits can be followed without windows.
class StartSteps {
public:
    virtual ~StartSteps() = default;

    virtual bool fileExists(const QString& path) = 0;
    // "Missed requisite file!" with the error icon.
    virtual void showMissedRequisite() = 0;
    // Loads the hidden options window (which reads "setting.ini").
    virtual void loadOptions() = 0;
    virtual bool anotherInstanceRunning() = 0;
    // The options window's "Monitor file types" text.
    virtual QString monitorFileTypesSetting() = 0;
    virtual bool needCheckUpdate() = 0;
    // The update start: shows the main window, or the update wizard when a newer
    // version is offered (whose remind-me-later button then shows the main window).
    virtual void runUpdateStart() = 0;
    virtual void showMainWindow() = 0;
};

enum class StartOutcome { MissedRequisite, SecondInstance, UpdateStarted, MainShown };

// The built-in monitored file types (".mp3" twice, as shipped).
QString builtInMonitorFileTypes();

// The requisite hook library in the program folder.
inline const QString kRequisiteFile = QStringLiteral("Core.dll");

// The program's start, before any window exists. monitorFileTypes receives the
// monitored file types the detection rules start with.
StartOutcome StartInitial(StartSteps& steps, const QString& programFolder, QString& monitorFileTypes);
