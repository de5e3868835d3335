#include "platform/WindowHelpers.h"

#include "platform/ProgramFolder.h"
#include "platform/WindowRegion.h"
#include "widgets/SkinFiles.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <QWidget>

namespace {
constexpr double kTwipsPerInch = 1440.0;

double twipsPerPixel(const QWidget* window, bool across)
{
    const QScreen* screen = window->screen();
    const double dpi = screen ? (across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) : 96.0;
    return kTwipsPerInch / (dpi > 0 ? dpi : 96.0);
}
} // namespace

void ClipWindowToClient(QWidget* window)
{
    if (!window)
        return;
    const double tx = twipsPerPixel(window, true);
    const double ty = twipsPerPixel(window, false);
    const QRect outer = window->frameGeometry();
    const QRect client = window->geometry();
    const ClientRegion region = clientRegionOf(outer.width() * tx, outer.height() * ty,
                                               client.width() * tx, client.height() * ty, tx, ty);
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setGeometry(outer.left() + region.left, outer.top() + region.top, region.width(), region.height());
    if (visible)
        window->show();
}

void CenterForm(QWidget* window)
{
    if (!window || !window->screen())
        return;
    const QRect screen = window->screen()->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(screen.left() + (screen.width() - size.width()) / 2,
                 screen.top() + (screen.height() - size.height()) / 2);
}

int SetFormIconFromExe(QWidget* window, const QString& path, int index)
{
    Q_UNUSED(index);
    if (!window)
        return 0;
    QString file = path;
    if (file.isEmpty() || !QFileInfo::exists(file) || QImageReader::imageFormat(file).isEmpty())
        file = ProgramFolder::path() + SkinFiles::folderName + u'/' + SkinFiles::programIcon;
    const QIcon icon(file);
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return 0;
    window->setWindowIcon(icon);
    return 1;
}
