// Draws the skin pictures into the folder named on the command line; with --icons NAME,
// draws the program's icon as NAME.png into an icon theme folder instead (hicolor layout,
// one folder per size).
#include "SkinPictures.h"

#include "widgets/SkinFiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

using SkinGlyphs::Glyph;
using SkinPictures::ButtonKind;

struct ButtonPicture {
    const QString& file;
    ButtonKind kind;
    Glyph glyph;
    const char* caption;
    QSize frame;
};

bool save(const QImage& image, const QDir& folder, const QString& name, const char* format = nullptr)
{
    const QString path = folder.filePath(name);
    if (image.save(path, format))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

QString doubleScaleName(const QString& name)
{
    QString n = name;
    return n.insert(n.lastIndexOf(u'.'), QStringLiteral("@2x"));
}

// The sizes desktops look for in the hicolor theme.
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

int drawThemeIcons(const QString& name, const QDir& theme)
{
    bool ok = true;
    for (const int size : IconSizes) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!theme.mkpath(folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(theme.filePath(folder)));
            return 1;
        }
        ok = save(SkinPictures::programIcon(size), QDir(theme.filePath(folder)), name + QStringLiteral(".png")) && ok;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--icons")
        return drawThemeIcons(QString::fromLocal8Bit(argv[2]), QDir(QString::fromLocal8Bit(argv[3])));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <skin folder> | --icons <name> <theme folder>\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    const ButtonPicture buttons[] = {
        {SkinFiles::btnGuide, ButtonKind::Page, Glyph::Guide, "Guide", {78, 69}},
        {SkinFiles::btnDownload, ButtonKind::Page, Glyph::Download, "Download", {80, 69}},
        {SkinFiles::btnConvert, ButtonKind::Page, Glyph::Convert, "Convert", {80, 69}},
        {SkinFiles::btnOptions, ButtonKind::Page, Glyph::Options, "Options", {80, 69}},
        {SkinFiles::btnAbout, ButtonKind::Page, Glyph::Tutorial, "Tutorial", {80, 69}},
        {SkinFiles::btnSites, ButtonKind::Page, Glyph::Sites, "Sites", {80, 69}},
        {SkinFiles::btnStart, ButtonKind::Job, Glyph::Start, "Start", {51, 56}},
        {SkinFiles::btnStop, ButtonKind::Job, Glyph::Stop, "Stop", {52, 56}},
        {SkinFiles::btnDelete, ButtonKind::Job, Glyph::Delete, "Delete", {47, 56}},
        {SkinFiles::btnLocation, ButtonKind::Job, Glyph::Location, "Location", {51, 56}},
        {SkinFiles::btnMinimize, ButtonKind::Window, Glyph::Minimize, "", {22, 21}},
        {SkinFiles::btnExit, ButtonKind::Window, Glyph::Close, "", {22, 21}},
    };

    bool ok = save(SkinPictures::background(), folder, SkinFiles::background, "BMP");
    ok = save(SkinPictures::guide(), folder, SkinFiles::guide) && ok;
    for (const bool active : {true, false}) {
        const QString& name = active ? SkinFiles::trayActive : SkinFiles::trayInactive;
        ok = save(SkinPictures::trayIcon(active, 1), folder, name) && ok;
        ok = save(SkinPictures::trayIcon(active, 2), folder, doubleScaleName(name)) && ok;
    }
    ok = save(SkinPictures::programIcon(64), folder, SkinFiles::programIcon) && ok;
    for (const ButtonPicture& b : buttons) {
        const QImage strip = SkinPictures::buttonStrip(b.kind, b.glyph, QString::fromLatin1(b.caption), b.frame);
        ok = save(strip, folder, b.file) && ok;
    }
    return ok ? 0 : 1;
}
