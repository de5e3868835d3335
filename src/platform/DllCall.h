#pragma once

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

// Calling a function of a shared library by name, so that the program also runs
// where the function does not exist.
struct DllCallResult {
    std::int32_t value = 0;
    // The message the user must see when the call could not be made.
    std::optional<QString> message;
};

// The most arguments a call can pass.
inline constexpr int kMaxDllCallArguments = 8;

// Loads library, looks up function and calls it with 32-bit integer arguments,
// returning its 32-bit result; on failure the value is 0 and the message is set.
DllCallResult TryCallDllFunction(const QString& library, const QString& function,
                                 const QVariantList& arguments);

// As above, showing the failure message through PlatformMessages.
std::int32_t CallDllFunction(const QString& library, const QString& function,
                             const QVariantList& arguments);

// Lets a window message reach the program from processes of lower privilege.
bool ChangeMessageFilter(std::int32_t message, std::int32_t flag);
