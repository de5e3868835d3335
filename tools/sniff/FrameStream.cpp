#include "FrameStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

std::string ReadFrameStream(const std::string& path, const std::function<void(const MessageFrame&)>& onFrame)
{
    const bool useStdin = path == "-";
    std::unique_ptr<FILE, int (*)(FILE*)> file(useStdin ? stdin : std::fopen(path.c_str(), "rb"),
                                               useStdin ? [](FILE*) { return 0; } : &std::fclose);
    if (!file)
        return "cannot open " + path + ": " + std::strerror(errno);

    MessageFrameReader reader;
    std::size_t offset = 0; // input bytes of the frames given out
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        reader.Append(std::string_view(buffer.data(), n));
        while (auto frame = reader.Next()) {
            offset += MessageFrame::HeaderBytes + frame->text.size();
            onFrame(*frame);
        }
        if (reader.bad()) {
            return "malformed frame at byte " + std::to_string(offset) + ": "
                + (reader.fault() == MessageFrameReader::Fault::Oversize ? "longer than 16 MiB"
                                                                         : "unknown kind");
        }
        if (n < buffer.size()) {
            if (std::ferror(file.get()))
                return "cannot read " + path + ": " + std::strerror(errno);
            break;
        }
    }
    if (reader.pendingBytes() > 0)
        return "malformed frame at byte " + std::to_string(offset) + ": cut short by the end of the input";
    return {};
}
