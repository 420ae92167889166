// SPDX-License-Identifier: LGPL-2.1-or-later
// Why opening a device node failed, where errno alone misleads. The node's
// permission bits refuse with EACCES, and the udev rule sets them. EPERM on a
// node whose bits let the process in comes from elsewhere: the device access
// list of the process's cgroup (a systemd unit's DevicePolicy= and
// DeviceAllow=), which no udev rule changes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace hidvarnok {

// Owner, group and mode of a node, as stat() gives them.
struct NodePermissions {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Whom the kernel checks the permission bits against.
struct ProcessIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary
};

ProcessIdentity CurrentIdentity();

// Whether the permission bits let who open the node for reading and
// writing: the owner's bits for its owner, else the group's for a member,
// else the others'; root passes them. ACL entries (the udev rule's uaccess)
// are not read: a process let in by one alone is told the bare reason.
bool PermissionBitsAllowReadWrite(const NodePermissions& node, const ProcessIdentity& who);

// The error text after open() of path failed with errorNumber: the call, the
// node and the reason ("open /dev/hidraw3: Permission denied"). EPERM on a
// node whose bits let this process in adds what refused it and what to do.
// The text depends on nothing but the node and the reason, so a caller that
// reports a problem when its text changes reports a lasting one once.
std::string DescribeOpenFailure(const std::string& path, int errorNumber);

}  // namespace hidvarnok
