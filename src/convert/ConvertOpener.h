#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class JobQueue;
class QWidget;
class frmConvertnew;

// What the main window's Convert button and "Convert Selected Item" open.
class ConvertOpener : public QObject {
    Q_OBJECT
public:
    // defaultFolder gives the options' default download folder; showJobList switches the
    // main window to its job list; dialogParent keeps the dialogs on top of the main window.
    ConvertOpener(JobQueue& queue, std::function<QString()> defaultFolder, std::function<void()> showJobList,
                  QWidget* dialogParent = nullptr, QObject* parent = nullptr);
    ~ConvertOpener() override;

    // Shows a new conversion dialog, with inputFile in its input box when not empty.
    frmConvertnew* Open(const QString& inputFile = QString());

private:
    JobQueue& m_queue;
    std::function<QString()> m_defaultFolder;
    std::function<void()> m_showJobList;
    QPointer<QWidget> m_dialogParent;
};
