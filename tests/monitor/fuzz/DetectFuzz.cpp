// Fuzz target over the packet-text parsing, the detection rules, RTMP detection, the
// content-type notes, the size filter's caption and the message frames. Bytes 0x01 split
// the input into several packet texts, so state between packets (connect then play,
// a registered request then its reply) is reached too.
#include "monitor/DetectionRules.h"
#include "monitor/MessageFrame.h"
#include "monitor/PacketText.h"
#include "monitor/SizeFilter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkHandOff(const std::string& url, const std::string& playPath)
{
    require(!url.empty());
    const bool rtmp = url.rfind("rtmp://", 0) == 0 && !playPath.empty();
    // Only RTMP streams carry a play path, and their address ends with it.
    require(playPath.empty() || rtmp);
    require(!rtmp || (url.size() >= playPath.size() && url.compare(url.size() - playPath.size(), playPath.size(), playPath) == 0));
}

void runRules(std::string_view input, std::string_view sites)
{
    DetectionRules rules;
    rules.SetSites(sites);
    rules.SetHandOff(checkHandOff);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find('\x01', start);
        const std::string_view packet = input.substr(start, end == std::string_view::npos ? end : end - start);
        rules.OnPacket(packet);
        rules.OnPacket(packet); // the second time meets the duplicate test
        rules.OnContentTypeNote(packet);
        PacketText::SocketNumber(packet);
        PacketText::RemoteAddress(packet);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const std::string lastUrl = rules.LastUrl();
    rules.Sockets().TypeOfUrl(lastUrl);
    rules.Sockets().ForgetUrl(lastUrl);
    require(rules.Sockets().TypeOfUrl(lastUrl).empty());
}

void runFrames(std::string_view input)
{
    MessageFrameReader reader;
    const std::size_t cut = input.empty() ? 0 : std::size_t(static_cast<unsigned char>(input[0])) % input.size();
    reader.Append(input.substr(0, cut));
    while (reader.Next()) {
    }
    reader.Append(input.substr(cut));
    while (auto frame = reader.Next())
        require(frame->text.size() <= MessageFrame::MaxTextBytes);

    const std::string bytes = MessageFrame::Encode(MessageFrame::ContentTypeNote, input);
    MessageFrameReader roundTrip;
    roundTrip.Append(bytes);
    const auto frame = roundTrip.Next();
    require(frame && frame->text == input && frame->kind == MessageFrame::ContentTypeNote);
}

void runSizeCaption(std::string_view input)
{
    std::int64_t size = 0;
    std::memcpy(&size, input.data(), std::min(input.size(), sizeof size));
    require(SizeFilter::FileSizeText(size).rfind("File Size:", 0) == 0);
    SizeFilter filter([] { return std::uint32_t(0); });
    filter.JudgeFileSize(size, input, {input.size() % 2 == 0, double(input.size() % 300)});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    runRules(input, "*");
    runRules(input, "quillfen,example");
    runFrames(input);
    runSizeCaption(input);
    return 0;
}
