#include "convert/ConvertOpener.h"

#include "app/JobScheduler.h"
#include "convert/ConvertJob.h"
#include "convert/frmConvertnew.h"

ConvertOpener::ConvertOpener(JobHost host, std::function<QString()> defaultFolder, std::function<void()> showJobList,
                             QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_defaultFolder(std::move(defaultFolder))
    , m_showJobList(std::move(showJobList))
    , m_dialogParent(dialogParent)
{
    ConvertJob::RegisterRunnerFactory(m_host);
}

ConvertOpener::~ConvertOpener()
{
    m_host.scheduler.setRunnerFactory(QStringLiteral("Convert"), nullptr);
}

frmConvertnew* ConvertOpener::Open(const QString& inputFile)
{
    auto* dialog = new frmConvertnew(m_host, m_defaultFolder ? m_defaultFolder() : QString(), m_dialogParent);
    connect(dialog, &frmConvertnew::jobListWanted, this, [this] {
        if (m_showJobList)
            m_showJobList();
    });
    if (!inputFile.isEmpty())
        dialog->SetInputFile(inputFile);
    dialog->show();
    return dialog;
}
