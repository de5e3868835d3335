// Fuzz target over the engine's answers: any bytes an engine (or whatever listens at its
// address) may send back. What is read keeps the promises the job rows build on.
#include "remote/EngineAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const EngineAnswer answer = EngineAnswer::read(body, QStringLiteral("tw-1"));
    require(answer.kind != EngineAnswer::Kind::Unreachable);
    if (answer.kind != EngineAnswer::Kind::Result) {
        require(!answer.reason().isEmpty());
        if (answer.kind == EngineAnswer::Kind::EngineError)
            require(!answer.message.contains(u'\n') && answer.message.size() <= 300);
        return 0;
    }
    if (const std::optional<EngineStatus> status = EngineStatus::read(answer.result)) {
        require(status->completedLength >= 0 && status->downloadSpeed >= 0);
        require(status->totalLength == -1 || status->totalLength > 0);
        require(status->errorMessage.size() <= 300 && !status->errorMessage.contains(u'\n'));
    }
    return 0;
}
