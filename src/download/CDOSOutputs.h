#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

class QEventLoop;

// Runs one console program at a time, its standard output and standard error merged,
// and hands what it writes to the owner in chunks as it arrives.
//
// The program is always started from a program path and an argument list, never through
// a shell: a value taken from the network stays one argument. `CommandLine` is the text
// shown and stored for that command (program and arguments joined by blanks).
//
// `ExecuteCommand` returns only after `CommandOver`; meanwhile it runs a local event loop,
// so timers, the owner's handlers and user commands (including `StopProcess`) run inside
// the call. `CommandOver` comes as soon as the program has ended, even while a run started
// from one of those handlers still holds the stack. The runner may be destroyed from inside such a handler: the pending call then
// returns at once without raising anything more. Owners deleting themselves from a handler
// should still prefer deleteLater().
//
// Messages for the user: when a run cannot start, the runner raises `Message` with one of
// the texts "Command Line empty", "CreatePipe failed. Error: " + number, or
// "File or command not found", keeps it in `LastMessage`, and returns without raising
// `ReceiveOutputs` or `CommandOver`. The core shows nothing itself: a GUI owner connects
// `Message` to a critical message box with the program's title.
class CDOSOutputs : public QObject {
    Q_OBJECT
public:
    static constexpr int ChunkSize = 256;

    explicit CDOSOutputs(QObject* parent = nullptr);
    ~CDOSOutputs() override;

    QString CommandLine() const { return m_commandLine; }
    // Stores the text and splits it into program and arguments (quotes group words, no
    // shell features). Only for texts made of our own constants; values from outside go
    // through SetCommand.
    void SetCommandLine(const QString& commandLine);
    // Sets the program and the arguments actually started; `CommandLine` becomes their
    // text form.
    void SetCommand(const QString& program, const QStringList& arguments);
    QString Program() const { return m_program; }
    QStringList Arguments() const { return m_arguments; }

    // Everything written during the current or last run, in order.
    QString Outputs() const { return m_outputs; }
    // Set when the read loop starts; cleared by StopProcess.
    bool Active() const { return m_active; }
    bool Running() const { return m_running; }

    // How the last run ended: the exit code, and whether the program ended by itself
    // (false when it was killed, crashed, or never started).
    int ExitCode() const { return m_exitCode; }
    bool ExitedNormally() const { return m_exitedNormally; }
    // The message of the last run that could not start; empty otherwise.
    QString LastMessage() const { return m_lastMessage; }

    // Runs the stored command to its end. A non-empty text first replaces CommandLine
    // (as SetCommandLine does).
    void ExecuteCommand(const QString& commandLine = QString());
    // SetCommand, then runs it.
    void ExecuteCommand(const QString& program, const QStringList& arguments);
    // Ends the running program; does nothing when none runs.
    void StopProcess();

signals:
    // One chunk of output, at most ChunkSize characters; a last empty chunk when the
    // output has ended.
    void ReceiveOutputs(const QString& CommandOutputs);
    void CommandOver();
    void Message(const QString& text);

private:
    void run();
    void fail(const QString& text);
    void readAvailable();
    void finished(int exitCode, QProcess::ExitStatus status);

    QString m_commandLine;
    QString m_program;
    QStringList m_arguments;
    QString m_outputs;
    QString m_lastMessage;
    bool m_active = false;
    bool m_running = false;
    bool m_finished = false;
    int m_exitCode = -1;
    bool m_exitedNormally = false;
    QProcess* m_process = nullptr;
    QEventLoop* m_loop = nullptr;
    QStringDecoder m_decoder;
};
