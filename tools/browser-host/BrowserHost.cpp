#include "BrowserHost.h"

#include "ManifestTemplates.h"
#include "monitor/BrowserRecordReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <unistd.h>

namespace {

std::string reply(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string ok()
{
    return R"({"ok":true})";
}

std::string error(std::string_view why)
{
    return reply({{QStringLiteral("error"), QString::fromUtf8(why.data(), qsizetype(why.size()))}});
}

bool isPing(const std::string& json)
{
    // Pings are short; records are only parsed once, by the record reader.
    if (json.size() > 64 || json.find("ping") == std::string::npos)
        return false;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    return o.value(QLatin1StringView("v")).toInt() == 1 && o.value(QLatin1StringView("ping")).toBool();
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

BrowserHost::BrowserHost(std::string caller, std::string channelPath)
    // A new try at every message: the browser sends seldom, and the user may have just
    // started the program.
    : m_channelPath(channelPath)
    , m_link(std::move(channelPath), std::chrono::milliseconds(0))
{
    const std::vector<std::string> allowed = ManifestTemplates::AllowedCallers();
    m_ourCaller = !caller.empty() && std::find(allowed.begin(), allowed.end(), caller) != allowed.end();
}

std::string BrowserHost::CallerOf(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]).starts_with("chrome-extension://"))
        return argv[1];
    return argc > 2 ? argv[2] : std::string();
}

std::string BrowserHost::Handle(const NativeMessageReader::Message& message)
{
    if (!m_ourCaller)
        return error("unknown caller");
    if (message.oversize)
        return error("message too large");
    // A connection of its own: the relay's may be left over from a program that ended.
    if (isPing(message.json))
        return MessageWindowLink(m_channelPath).connectNow() ? ok() : error(NotRunning);
    const BrowserRecordReader::Result record = BrowserRecordReader::Read(message.json);
    if (!record.record)
        return error(record.error);
    return m_link.send(MessageFrame::BrowserRecord, message.json) ? ok() : error(NotRunning);
}

bool BrowserHost::Run(int in, int out)
{
    NativeMessageReader reader;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 && !reader.midMessage();
        reader.Append(std::string_view(buffer, std::size_t(n)));
        // The replies to what one read brought go out in one write.
        std::string replies;
        while (const auto message = reader.Next())
            replies += NativeMessageReader::Encode(Handle(*message));
        if (!writeAll(out, replies))
            return false;
    }
}
