#include "platform/DllCall.h"

#include "platform/PlatformMessages.h"

#include <dlfcn.h>

#include <array>
#include <limits>
#include <utility>

namespace {

using Args = std::array<std::int32_t, kMaxDllCallArguments>;

template <std::size_t... I>
std::int32_t invokeWith(void* symbol, const Args& args, std::index_sequence<I...>)
{
    // One pointer type per argument count: the callee sees exactly the integers passed.
    using Fn = std::int32_t (*)(decltype(I, std::int32_t{})...);
    return reinterpret_cast<Fn>(symbol)(args[I]...);
}

template <std::size_t... N>
std::int32_t invoke(void* symbol, const Args& args, int count, std::index_sequence<N...>)
{
    std::int32_t result = 0;
    ((count == int(N) ? (result = invokeWith(symbol, args, std::make_index_sequence<N>{}), true) : false) || ...);
    return result;
}

std::optional<std::int32_t> asInt32(const QVariant& value)
{
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(n);
}

struct LibraryHandle {
    void* handle = nullptr;
    explicit LibraryHandle(const QString& name)
        : handle(dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~LibraryHandle()
    {
        if (handle)
            dlclose(handle);
    }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
};

DllCallResult failure(const QString& message)
{
    return DllCallResult{0, message};
}

} // namespace

DllCallResult TryCallDllFunction(const QString& library, const QString& function,
                                 const QVariantList& arguments)
{
    const LibraryHandle lib(library);
    if (!lib.handle)
        return failure(QStringLiteral("DLL not Found."));

    void* symbol = dlsym(lib.handle, function.toLatin1().constData());
    if (!symbol)
        return failure(QStringLiteral("Function not found in ") + library);

    const QString passOnlyLongs = QStringLiteral("Pass only Longs!");
    if (arguments.size() > kMaxDllCallArguments)
        return failure(QStringLiteral("Too many arguments") + passOnlyLongs);
    Args args{};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const auto n = asInt32(arguments[i]);
        if (!n)
            return failure(QStringLiteral("Type mismatch") + passOnlyLongs);
        args[std::size_t(i)] = *n;
    }
    const std::int32_t value = invoke(symbol, args, int(arguments.size()),
                                      std::make_index_sequence<kMaxDllCallArguments + 1>{});
    return DllCallResult{value, std::nullopt};
}

std::int32_t CallDllFunction(const QString& library, const QString& function,
                             const QVariantList& arguments)
{
    const DllCallResult result = TryCallDllFunction(library, function, arguments);
    if (result.message)
        PlatformMessages::show(PlatformMessages::Icon::Error, *result.message);
    return result.value;
}

bool ChangeMessageFilter(std::int32_t message, std::int32_t flag)
{
    return CallDllFunction(QStringLiteral("user32.dll"), QStringLiteral("ChangeWindowMessageFilter"),
                           {message, flag}) != 0;
}
