#pragma once

#include <QString>
#include <QStringList>

// The per-user start-at-login entry: <config>/autostart/<program>.desktop, present
// exactly while starting with the system is on.
class Autostart {
public:
    // configRoot is the user's configuration folder (normally ~/.config).
    Autostart(QString configRoot, QString programName, QString executablePath);

    // The entry of the running program in the user's configuration folder.
    static Autostart forThisProgram();

    QString entryPath() const;
    bool isEnabled() const;

    // Writes or removes the entry; false when the folder or file could not be changed.
    bool setEnabled(bool enable) const;

    // The entry's text.
    QString entryText() const;

    // One Exec argument quoted by the desktop-entry rules, already escaped for the
    // entry's string value.
    static QString quoteExecArgument(const QString& argument);

private:
    QString m_configRoot;
    QString m_programName;
    QString m_executablePath;
};

// Turns the start-at-login entry of this program on or off; failures change nothing.
void SetStartWithWindows(bool enable);
