#include "monitor/HookLibrary.h"

#include "monitor/HookExports.h"
#include "platform/ProgramFolder.h"

#include <QFile>

#include <dlfcn.h>

HookLibrary::~HookLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

std::optional<QString> HookLibrary::load()
{
    if (m_handle)
        return std::nullopt;
    const QString path = ProgramFolder::path() + FileName;
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(dlerror()));
    return std::nullopt;
}

void* HookLibrary::function(const char* name, std::optional<QString>& error)
{
    error = load();
    if (error)
        return nullptr;
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (!symbol)
        error = QStringLiteral("%1 has no function %2").arg(FileName, QString::fromLatin1(name));
    return symbol;
}

std::optional<QString> HookLibrary::StartHook(std::int32_t pid)
{
    std::optional<QString> error;
    auto start = reinterpret_cast<StartHookFunction>(function("StartHook", error));
    if (!start)
        return error;
    if (const std::int32_t result = start(pid); result != 0)
        return QStringLiteral("StartHook failed with %1").arg(result);
    return std::nullopt;
}

std::optional<QString> HookLibrary::EndHook()
{
    std::optional<QString> error;
    auto end = reinterpret_cast<EndHookFunction>(function("EndHook", error));
    if (!end)
        return error;
    if (const std::int32_t result = end(); result != 0)
        return QStringLiteral("EndHook failed with %1").arg(result);
    return std::nullopt;
}
