// SPDX-License-Identifier: LGPL-2.1-or-later
// See NodePermissions.h.
#include "NodePermissions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace hidvarnok {
namespace {

// A systemd unit fixes its device access list when it starts: a major that
// was not known then (the hid module loaded later) stays refused until the
// next start.
constexpr const char* kDeviceListRefused =
    ", though the node's permissions allow it: the device access list of this process's cgroup refused it (a "
    "systemd unit's DeviceAllow=, fixed when the unit started); restart the service: systemctl restart hid-varnok";

}  // namespace

ProcessIdentity CurrentIdentity()
{
    ProcessIdentity who;
    who.uid = ::geteuid();
    who.gid = ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        who.groups.resize(static_cast<size_t>(count));
        const int got = ::getgroups(count, who.groups.data());
        who.groups.resize(static_cast<size_t>(std::max(got, 0)));
    }
    return who;
}

bool PermissionBitsAllowReadWrite(const NodePermissions& node, const ProcessIdentity& who)
{
    if (who.uid == 0)
        return true;
    mode_t readWrite = S_IROTH | S_IWOTH;
    if (who.uid == node.owner)
        readWrite = S_IRUSR | S_IWUSR;
    else if (who.gid == node.group
             || std::find(who.groups.begin(), who.groups.end(), node.group) != who.groups.end())
        readWrite = S_IRGRP | S_IWGRP;
    return (node.mode & readWrite) == readWrite;
}

std::string DescribeOpenFailure(const std::string& path, int errorNumber)
{
    std::string text = "open " + path + ": " + std::strerror(errorNumber);
    struct stat node {};
    if (errorNumber == EPERM && ::stat(path.c_str(), &node) == 0
        && PermissionBitsAllowReadWrite({node.st_mode, node.st_uid, node.st_gid}, CurrentIdentity()))
        text += kDeviceListRefused;
    return text;
}

}  // namespace hidvarnok
