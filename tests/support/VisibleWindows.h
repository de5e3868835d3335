#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

// The shown top-level windows of one kind, for tests that find the dialogs a program opened.
template <class Window>
QList<Window*> visibleWindows()
{
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            found << window;
    }
    return found;
}

// A picture of the window for looking at the look, only when TW_SHOTS_DIR names a folder.
inline void saveShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TW_SHOTS_DIR");
    if (!folder.isEmpty() && window)
        window->grab().save(folder + QLatin1Char('/') + name);
}
