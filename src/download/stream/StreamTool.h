#pragma once

#include "platform/ConsoleTool.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Runs the converter adapter ("avformat.dll" of the program folder) for a stream: the join
// of fetched segments. Arguments are a list; its progress records ("time=") are not a
// failure's words. Stop asks ffmpeg to end (it then finishes the file it writes); a tool
// that does not end soon is killed.
class StreamTool : public QObject {
    Q_OBJECT
public:
    static constexpr int StopGraceMs = 5000;

    explicit StreamTool(QObject* parent = nullptr);
    ~StreamTool() override;

    void start(const QStringList& arguments);
    void stop();
    bool isRunning() const { return m_tool.Running(); }

    // The adapter's path in the program folder.
    static QString program();

signals:
    // ok when the tool exited with 0; otherwise reason holds its last words.
    void ended(bool ok, const QString& reason);

private:
    void line(const QString& text);

    ConsoleTool m_tool;
    QStringList m_lastLines;
};
