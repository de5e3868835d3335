#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ConsoleTool;
class QEventLoop;

// The blocking form of the console tool runner, for callers that need to wait for a
// command: `ExecuteCommand` runs a ConsoleTool and returns only after `CommandOver`.
// Meanwhile it runs a local event loop, so timers, the owner's handlers and user commands
// (including `StopProcess`) run inside the call. Jobs never use it: they use ConsoleTool.
//
// Output arrives as `ReceiveOutputs` chunks of at most ChunkSize characters, then one
// last empty chunk, then `CommandOver`, as soon as the program has ended (even while a run
// started from one of the handlers still holds the stack). The runner may be destroyed
// from inside such a handler: the pending call then returns at once.
//
// A run that cannot start raises `Message` with the tool's text ("Command Line empty",
// "CreatePipe failed. Error: " + number, "File or command not found"), keeps it in
// `LastMessage`, and returns without `ReceiveOutputs` or `CommandOver`.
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
    void SetCommand(const QString& program, const QStringList& arguments);
    QString Program() const { return m_program; }
    QStringList Arguments() const { return m_arguments; }

    QString Outputs() const;
    // Set while a run reads output; cleared by StopProcess.
    bool Active() const { return m_active; }
    bool Running() const;
    int ExitCode() const;
    bool ExitedNormally() const;
    QString LastMessage() const;

    // Runs the stored command to its end. A non-empty text first replaces CommandLine.
    void ExecuteCommand(const QString& commandLine = QString());
    void ExecuteCommand(const QString& program, const QStringList& arguments);
    void StopProcess();

signals:
    void ReceiveOutputs(const QString& CommandOutputs);
    void CommandOver();
    void Message(const QString& text);

private:
    void run();
    void ended();

    ConsoleTool* m_tool;
    QString m_commandLine;
    QString m_program;
    QStringList m_arguments;
    bool m_active = false;
    QEventLoop* m_loop = nullptr;
};
