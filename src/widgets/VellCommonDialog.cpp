/*
 * Runs open, save and folder pickers through a FileDialogBackend chosen at each call: the
 * instance's own backend, else the process-wide default set by setDefaultBackend, else a static
 * QFileDialog backend. Each Show call builds the start path from InitDir and FileName, turns the
 * pipe-separated Filter into Qt's form, parents the picker to the owner's window and keeps any
 * non-empty result in FileName for the next call.
 */
#include "widgets/VellCommonDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
std::shared_ptr<FileDialogBackend>& defaultBackend()
{
    // The function-local static is shared by all instances and stays empty until setDefaultBackend
    // fills it.
    static std::shared_ptr<FileDialogBackend> backend;
    return backend;
}
} // namespace

QString QtFileDialogBackend::openFile(QWidget* parent, const QString& title, const QString& initialPath,
                                      const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, initialPath, filter);
}

QString QtFileDialogBackend::saveFile(QWidget* parent, const QString& title, const QString& initialPath,
                                      const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, initialPath, filter);
}

QString QtFileDialogBackend::folder(QWidget* parent, const QString& title, const QString& initialFolder)
{
    return QFileDialog::getExistingDirectory(parent, title, initialFolder);
}

VellCommonDialog::VellCommonDialog(QWidget* parent)
    : QObject(parent)
{
}

void VellCommonDialog::setDefaultBackend(std::shared_ptr<FileDialogBackend> backend)
{
    defaultBackend() = std::move(backend);
}

QString VellCommonDialog::toQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    // An empty or blank filter gives an empty string, so the picker gets no filter.
    if (filter.trimmed().isEmpty())
        return {};
    QStringList entries;
    // Parts are read in pairs: "Images|*.png;*.bmp|All|*.*" gives "Images (*.png *.bmp);;All
    // (*.*)". A final unpaired part names itself, so "Text|*.txt|*.log" ends with "*.log (*.log)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const bool paired = i + 1 < parts.size();
        const QString patterns = (paired ? parts.at(i + 1) : parts.at(i)).split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString description = paired ? parts.at(i) : patterns;
        entries.append(description + QStringLiteral(" (") + patterns + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString VellCommonDialog::initialPath(const QString& initDir, const QString& fileName)
{
    if (fileName.isEmpty())
        return initDir;
    // An absolute FileName is used as it is; otherwise InitDir "/tmp" with FileName "a.mp4" gives
    // "/tmp/a.mp4".
    if (initDir.isEmpty() || QFileInfo(fileName).isAbsolute())
        return fileName;
    return QDir(initDir).filePath(fileName);
}

QWidget* VellCommonDialog::parentWindow() const
{
    const auto* owner = qobject_cast<QWidget*>(parent());
    // The picker is parented to the owner's top-level window; an owner that is no widget gives
    // null.
    return owner ? owner->window() : nullptr;
}

QString VellCommonDialog::remember(const QString& chosen)
{
    // A cancelled picker returns an empty path, which leaves the previous FileName in place.
    if (!chosen.isEmpty())
        m_fileName = chosen;
    return chosen;
}

namespace {
FileDialogBackend& backendOf(const std::shared_ptr<FileDialogBackend>& own)
{
    // Built on first use and kept for the life of the program.
    static QtFileDialogBackend qtPickers;
    if (own)
        return *own;
    if (defaultBackend())
        return *defaultBackend();
    return qtPickers;
}
} // namespace

QString VellCommonDialog::ShowOpen()
{
    return remember(backendOf(m_backend).openFile(parentWindow(), m_title, initialPath(m_initDir, m_fileName),
                                                  toQtFilter(m_filter)));
}

QString VellCommonDialog::ShowSave()
{
    return remember(backendOf(m_backend).saveFile(parentWindow(), m_title, initialPath(m_initDir, m_fileName),
                                                  toQtFilter(m_filter)));
}

QString VellCommonDialog::ShowFolder()
{
    // The folder browser starts at InitDir alone, but the chosen folder is still kept in FileName.
    return remember(backendOf(m_backend).folder(parentWindow(), m_title, m_initDir));
}
