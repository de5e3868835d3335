#include "app/StartRoutine.h"

QString builtInMonitorFileTypes()
{
    return QStringLiteral(".flv;.f4v;.iflv;.wmv;.asf;.3gp;.3g2;.mp4;.m4v;.rm;.rmvb;.mov;.avi;.mpg;.mpeg;"
                          ".mp3;.wma;.mp3;.wav;");
}

StartOutcome StartInitial(StartSteps& steps, const QString& programFolder, QString& monitorFileTypes)
{
    if (!steps.fileExists(programFolder + kRequisiteFile)) {
        steps.showMissedRequisite();
        return StartOutcome::MissedRequisite;
    }
    monitorFileTypes = builtInMonitorFileTypes();
    // The options window comes first, so a missing settings file is reported even
    // when this start then turns out to be a second instance.
    steps.loadOptions();
    if (steps.anotherInstanceRunning())
        return StartOutcome::SecondInstance;
    const QString configured = steps.monitorFileTypesSetting();
    if (!configured.isEmpty())
        monitorFileTypes = configured;
    if (steps.needCheckUpdate()) {
        steps.runUpdateStart();
        return StartOutcome::UpdateStarted;
    }
    steps.showMainWindow();
    return StartOutcome::MainShown;
}
