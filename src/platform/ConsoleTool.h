#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// Runs one console program at a time without waiting for it: `start` returns at once and
// what the program writes (standard output and standard error merged) arrives as `output`
// chunks of at most ChunkSize characters and as complete `line`s; `ended` tells its exit
// status once it is over. Nothing here runs a nested event loop.
//
// The program gets SIGTERM when the thread that started it ends, so a program that is
// killed leaves no tool running behind it.
//
// The program is always started from a program path and an argument list, never through a
// shell: a value taken from the network stays one argument.
//
// A run that cannot start makes `start` return false with one of the texts "Command Line
// empty", "CreatePipe failed. Error: " + number, or "File or command not found" in
// `LastMessage` (also raised as `cannotStart`); no other signal follows.
//
// Owners that end the tool from one of its own signals call stop() or deleteLater(), never
// delete: the signal's caller is still on the stack.
class ConsoleTool : public QObject {
    Q_OBJECT
public:
    static constexpr int ChunkSize = 256;

    explicit ConsoleTool(QObject* parent = nullptr);
    // Kills a program still running (only the one this tool started).
    ~ConsoleTool() override;

    bool start(const QString& program, const QStringList& arguments);
    // Kills the running program; `ended` follows once it is gone. Nothing when none runs.
    void stop();
    // Asks the running program to end (it may still finish what it writes) and kills it
    // when it has not ended after `graceMs`; `ended` follows once it is gone.
    void finish(int graceMs);
    // Kills the running program and waits until it is gone; no signal follows. Safe from
    // inside the tool's own signals.
    void abandon();

    bool Running() const { return m_process != nullptr; }
    QString Program() const { return m_program; }
    QStringList Arguments() const { return m_arguments; }
    // Program and arguments joined by blanks: the text shown and stored for the command.
    QString CommandLine() const { return (QStringList{m_program} + m_arguments).join(u' '); }
    // Everything written during the current or last run, in order.
    QString Outputs() const { return m_outputs; }
    // How the last run ended: the exit code (-1 before an end), and whether the program
    // ended by itself (false when it was killed, crashed, or never started).
    int ExitCode() const { return m_exitCode; }
    bool ExitedNormally() const { return m_exitedNormally; }
    QString LastMessage() const { return m_lastMessage; }

signals:
    void output(const QString& chunk);
    // One line of output without its end ("\n", "\r" or "\r\n"); an unended last line comes
    // just before `ended`.
    void line(const QString& text);
    void ended(int exitCode, bool exitedNormally);
    void cannotStart(const QString& message);

private:
    bool refuse(const QString& text);
    void readAvailable();
    void splitLines(const QString& chunk);
    void finished(int exitCode, QProcess::ExitStatus status);

    QString m_program;
    QStringList m_arguments;
    QString m_outputs;
    QString m_partLine;
    QString m_lastMessage;
    int m_exitCode = -1;
    bool m_exitedNormally = false;
    bool m_lastWasCr = false;
    QProcess* m_process = nullptr;
    QStringDecoder m_decoder;
};
