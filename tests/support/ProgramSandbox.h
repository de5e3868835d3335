#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private home, runtime and config folder for a test that starts the program's
// windows, with its own program folder holding "setting.ini" and, when asked, a copy
// of the build's "Core.dll".
class ProgramSandbox {
public:
    ProgramSandbox();

    bool isValid() const { return dir_.isValid(); }
    // The test's program folder, with a trailing separator.
    QString program() const;
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Writes "setting.ini" with `settings` and copies `coreDll` beside it unless empty.
    bool lay(const QByteArray& settings, const QString& coreDll);

private:
    QTemporaryDir dir_;
};
