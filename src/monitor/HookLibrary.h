#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The hook library "Core.dll" of the program folder, loaded at the first call and kept
// until this object ends. Each call returns the failure to show, or nothing on success.
class HookLibrary {
public:
    static inline const QString FileName = QStringLiteral("Core.dll");

    HookLibrary() = default;
    HookLibrary(const HookLibrary&) = delete;
    HookLibrary& operator=(const HookLibrary&) = delete;
    ~HookLibrary();

    std::optional<QString> StartHook(std::int32_t pid);
    std::optional<QString> EndHook();

private:
    // Loads the library when it is not loaded yet; a failure leaves it unloaded, so a
    // later call tries again.
    std::optional<QString> load();
    void* function(const char* name, std::optional<QString>& error);

    void* m_handle = nullptr;
};
