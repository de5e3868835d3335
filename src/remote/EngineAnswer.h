#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// One JSON-RPC answer of an aria2 engine, read from the body it sent. The body is web
// input: anything that is not an answer of the expected shape is an unreadable answer,
// never a crash or a guess. A call that got no answer at all is unreachable: the engine
// may be back later.
struct EngineAnswer {
    enum class Kind { Result, EngineError, Unreadable, Unreachable };

    Kind kind = Kind::Unreadable;
    QJsonValue result;  // Kind::Result
    qint64 errorCode = 0; // Kind::EngineError: the engine's code
    QString message;    // the engine's message, or what was wrong with the answer or the connection

    bool failed() const { return kind == Kind::EngineError || kind == Kind::Unreadable; }
    // The reason a row or the options window shows.
    QString reason() const;

    // The answer to call `id`.
    static EngineAnswer read(const QByteArray& body, const QString& id);
};

// What aria2.tellStatus says of one download, with its numbers checked.
struct EngineStatus {
    enum class State { Active, Waiting, Paused, Error, Complete, Removed };

    State state = State::Waiting;
    qint64 totalLength = -1;     // -1: not known yet (aria2 says 0 before it knows)
    qint64 completedLength = 0;
    qint64 downloadSpeed = 0;    // bytes per second
    QString errorCode;           // only with State::Error
    QString errorMessage;

    // The "Failed!" reason of a download in State::Error.
    QString failureReason() const;

    // Empty when the result is not a status of the expected shape.
    static std::optional<EngineStatus> read(const QJsonValue& result);
};
