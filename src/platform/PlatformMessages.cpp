#include "platform/PlatformMessages.h"

#include <QtGlobal>

namespace {
PlatformMessages::Sink& currentSink()
{
    static PlatformMessages::Sink sink;
    return sink;
}
} // namespace

namespace PlatformMessages {

void setSink(Sink sink)
{
    currentSink() = std::move(sink);
}

void show(Icon icon, const QString& text)
{
    if (currentSink()) {
        currentSink()(icon, text);
        return;
    }
    qWarning("%s", qUtf8Printable(text));
}

} // namespace PlatformMessages
