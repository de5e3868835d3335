// Fuzz target over the one name rule: any text, read as UTF-8 and as raw UTF-16 (which
// reaches surrogates without their partner). Every result keeps the rule's promises; a
// broken one stops the run.
#include "platform/WebName.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool promise)
{
    if (!promise)
        std::abort();
}

void check(const QString& name, qsizetype maxBytes)
{
    const QByteArray utf8 = name.toUtf8();
    require(utf8.size() <= maxBytes);
    require(QString::fromUtf8(utf8) == name); // whole characters only: valid UTF-8
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        require(u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && u != u'/');
        require(!(u >= 0x202A && u <= 0x202E) && !(u >= 0x2066 && u <= 0x2069));
    }
    require(!name.startsWith(u'-') && !name.startsWith(u'.') && !name.startsWith(u' '));
}

void run(const QString& text)
{
    for (const WebName::Keep keep : {WebName::Keep::Start, WebName::Keep::End}) {
        const QString name = WebName::cleaned(text, keep);
        check(name, WebName::MaxBytes);
        require(WebName::cleaned(name) == name); // the rule holds already: nothing more to do
    }
    const QString file = WebName::fileName(text, text.left(7));
    check(file, WebName::MaxBytes);
    require(!file.isEmpty());
    check(WebName::extension(text), WebName::MaxExtensionBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    run(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    run(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
    return 0;
}
