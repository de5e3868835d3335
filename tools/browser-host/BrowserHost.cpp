#include "BrowserHost.h"

#include "ManifestTemplates.h"
#include "ProgramStart.h"
#include "monitor/BrowserRecordReader.h"

#include <QFileInfo>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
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

std::string error(const char* code, std::string_view detail = {})
{
    QJsonObject o{{QStringLiteral("error"), QString::fromLatin1(code)}};
    if (!detail.empty())
        o.insert(QStringLiteral("detail"), QString::fromUtf8(detail.data(), qsizetype(detail.size())));
    return reply(o);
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

BrowserHost::BrowserHost(std::string caller, std::string channelPath, std::string program,
                         std::chrono::milliseconds startWait)
    // A new try at every message: the browser sends seldom, and the user may have just
    // started the program.
    : m_channelPath(channelPath)
    , m_program(std::move(program))
    , m_startWait(startWait)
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

std::string BrowserHost::ProgramBesideHost()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return self.isEmpty() ? std::string() : (QFileInfo(self).path() + QStringLiteral("/tidewatch")).toStdString();
}

bool BrowserHost::startProgram()
{
    if (!ProgramStart::StartDetached(m_program))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + m_startWait;
    while (!m_link.connectNow()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string BrowserHost::Handle(const NativeMessageReader::Message& message)
{
    if (!m_ourCaller)
        return error(UnknownCaller);
    if (message.oversize)
        return error(TooLarge);
    // A connection of its own: the relay's may be left over from a program that ended.
    if (isPing(message.json))
        return MessageWindowLink(m_channelPath).connectNow() ? ok() : error(NotRunning);
    const BrowserRecordReader::Result record = BrowserRecordReader::Read(message.json);
    if (!record.record)
        return error(BadRecord, record.error);
    if (m_link.send(MessageFrame::BrowserRecord, message.json))
        return ok();
    // What the browser fetched by itself never starts the program; what the user asked for does.
    if (!record.record->user)
        return error(NotRunning);
    return startProgram() && m_link.send(MessageFrame::BrowserRecord, message.json) ? ok() : error(CannotStart);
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
