#include "platform/WebName.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

TEST(WebName, CleansWhatTheWebSends)
{
    struct Case {
        const char* what;
        QString name;
        QString want;
    };
    const Case cases[] = {
        {"an ordinary title stays", QStringLiteral("Harbour Lights (2019)"), QStringLiteral("Harbour Lights (2019)")},
        {"unicode stays", QStringLiteral("Ünïcødé 日本 😀"), QStringLiteral("Ünïcødé 日本 😀")},
        {"a NUL no longer ends the name", withNul("important.docx", " trailer"), QStringLiteral("important.docx trailer")},
        {"control characters go", QStringLiteral("a\tb\x1b[31mc\x7f\u0085d\r\n"), QStringLiteral("ab[31mcd")},
        {"separators become _", QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {"a leading - is no option", QStringLiteral("-rf clip"), QStringLiteral("rf clip")},
        {"leading dots, dashes and blanks go", QStringLiteral(" .-. .hidden"), QStringLiteral("hidden")},
        {"trailing blanks go, dots inside stay", QStringLiteral("a.b.c  \u3000"), QStringLiteral("a.b.c")},
        {"text turned around on screen", QStringLiteral("clip\u202Egpj.exe"), QStringLiteral("clipgpj.exe")},
        {"an invisible mark that UTF-8 readers drop", QStringLiteral("\uFEFFclip"), QStringLiteral("clip")},
        {"a surrogate without its partner", QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00),
         QStringLiteral("x")},
        {"nothing left", withNul(". .-", "\x01"), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebName::cleaned(c.name), c.want) << c.what;
        EXPECT_EQ(QString::fromUtf8(WebName::cleaned(c.name).toUtf8()), c.want) << c.what << ": not valid UTF-8";
    }
}

TEST(WebName, IsCutInBytesBetweenCharactersAndKeepsTheEndWhenAsked)
{
    struct Case {
        const char* what;
        QString one; // repeated past the limit
        qsizetype wantChars;
    };
    const Case cases[] = {
        {"one byte each", QStringLiteral("a"), WebName::MaxBytes},
        {"two bytes each", QStringLiteral("é"), WebName::MaxBytes / 2},
        {"three bytes each: 66 fit, the 67th would pass the limit", QStringLiteral("€"), 66},
        {"four bytes each, two UTF-16 units", QStringLiteral("😀"), WebName::MaxBytes / 4 * 2},
    };
    for (const Case& c : cases) {
        const QString name = WebName::cleaned(c.one.repeated(300));
        EXPECT_EQ(name, c.one.repeated(c.wantChars / c.one.size())) << c.what;
        EXPECT_LE(name.toUtf8().size(), WebName::MaxBytes) << c.what;
    }
    // A long address segment keeps the type it ends in.
    const QString segment = QStringLiteral("x").repeated(300) + QStringLiteral(".mp4");
    const QString tail = WebName::cleaned(segment, WebName::Keep::End);
    EXPECT_EQ(tail.size(), WebName::MaxBytes);
    EXPECT_TRUE(tail.endsWith(QStringLiteral("x.mp4")));
    EXPECT_EQ(WebName::cleaned(QStringLiteral("-.") + QStringLiteral("é").repeated(150), WebName::Keep::End),
              QStringLiteral("é").repeated(100));
    EXPECT_EQ(WebName::extension(QStringLiteral("mp4")), QStringLiteral("mp4"));
    EXPECT_EQ(WebName::extension(QStringLiteral(".x/y") + QStringLiteral("z").repeated(40)),
              QStringLiteral("x_y") + QStringLiteral("z").repeated(WebName::MaxExtensionBytes - 3));
}

TEST(WebName, AFileNameIsNeverEmpty)
{
    EXPECT_EQ(WebName::fileName(QStringLiteral("clip")), QStringLiteral("clip"));
    EXPECT_EQ(WebName::fileName(QStringLiteral("..."), QStringLiteral("103207")), QStringLiteral("103207"));
    EXPECT_EQ(WebName::fileName(withNul("", ""), QStringLiteral("/")), QStringLiteral("_"));
    EXPECT_EQ(WebName::fileName(QStringLiteral("-"), QStringLiteral("--")), QStringLiteral("download"));
}

} // namespace
