#include "convert/ConvertOpener.h"

#include "convert/frmConvertnew.h"

ConvertOpener::ConvertOpener(JobQueue& queue, std::function<QString()> defaultFolder, std::function<void()> showJobList,
                             QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_defaultFolder(std::move(defaultFolder))
    , m_showJobList(std::move(showJobList))
    , m_dialogParent(dialogParent)
{
}

ConvertOpener::~ConvertOpener() = default;

frmConvertnew* ConvertOpener::Open(const QString& inputFile)
{
    auto* dialog = new frmConvertnew(m_queue, m_defaultFolder ? m_defaultFolder() : QString(), m_dialogParent);
    connect(dialog, &frmConvertnew::jobListWanted, this, [this] {
        if (m_showJobList)
            m_showJobList();
    });
    if (!inputFile.isEmpty())
        dialog->SetInputFile(inputFile);
    dialog->show();
    return dialog;
}
