#include "hook/CaptureRights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CaptureRights {

bool Held()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const auto has = [&data](int cap) { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; };
    return has(CAP_NET_RAW) && has(CAP_NET_ADMIN);
}

std::string Missing(const std::string& helperPath)
{
    return std::string("no capture rights. Only root and members of the group \"") + Group
        + "\" can capture: an administrator adds you with \"sudo adduser $USER " + Group
        + "\", then you log in again. A helper that was built here rather than installed needs \"sudo setcap "
          "cap_net_raw,cap_net_admin=eip "
        + helperPath + "\".";
}

} // namespace CaptureRights
