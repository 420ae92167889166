// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a device access list's refusal from the node's permissions: the
// permission bits against owner, group and others, and the error text of a
// failed open on real nodes.
#include "NodePermissions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kService = 998;
constexpr gid_t kServiceGroup = 997;
constexpr uid_t kOther = 1000;
constexpr gid_t kOtherGroup = 1000;

struct BitsCase {
    const char* what;
    hidvarnok::NodePermissions node;
    hidvarnok::ProcessIdentity who;
    bool allowed;
};

TEST(NodePermissions, BitsAreReadForOwnerGroupOrOthers)
{
    const BitsCase cases[] = {
        {"group rw, process in the group", {0660, 0, kServiceGroup}, {kService, kServiceGroup, {}}, true},
        {"group rw, group only supplementary", {0660, 0, kServiceGroup}, {kService, kOtherGroup, {kServiceGroup}}, true},
        {"group rw, process outside it", {0660, 0, kServiceGroup}, {kOther, kOtherGroup, {}}, false},
        {"group read only", {0640, 0, kServiceGroup}, {kService, kServiceGroup, {}}, false},
        {"group write only", {0620, 0, kServiceGroup}, {kService, kServiceGroup, {}}, false},
        {"owner rw", {0600, kService, 0}, {kService, kServiceGroup, {}}, true},
        // The owner's bits decide for the owner, even when the group's would let it in.
        {"owner none, group rw", {0060, kService, kServiceGroup}, {kService, kServiceGroup, {}}, false},
        // The group's bits decide for a member, even when the others' would let it in.
        {"group none, others rw", {0606, 0, kServiceGroup}, {kService, kServiceGroup, {}}, false},
        {"others rw", {0666, 0, 0}, {kOther, kOtherGroup, {}}, true},
        {"others read only", {0664, 0, 0}, {kOther, kOtherGroup, {}}, false},
        {"root, no bits", {0000, kService, kServiceGroup}, {0, 0, {}}, true},
        {"character device type bits beside rw", {S_IFCHR | 0660, 0, kServiceGroup}, {kService, kServiceGroup, {}}, true},
    };
    for (const BitsCase& c : cases)
        EXPECT_EQ(hidvarnok::PermissionBitsAllowReadWrite(c.node, c.who), c.allowed) << c.what;
}

TEST(NodePermissions, CurrentIdentityIsThisProcess)
{
    const hidvarnok::ProcessIdentity who = hidvarnok::CurrentIdentity();
    EXPECT_EQ(who.uid, ::geteuid());
    EXPECT_EQ(who.gid, ::getegid());
    EXPECT_EQ(static_cast<int>(who.groups.size()), ::getgroups(0, nullptr));
}

struct TextCase {
    const char* path;
    int errorNumber;
    bool deviceListNamed;
};

TEST(NodePermissions, OpenFailureTextNamesTheDeviceListOnlyForEpermOnANodeThatLetsUsIn)
{
    const std::string hint = ", though the node's permissions allow it: the device access list of this process's "
                             "cgroup refused it (a systemd unit's DeviceAllow=, fixed when the unit started); "
                             "restart the service: systemctl restart hid-varnok";
    const TextCase cases[] = {
        // /dev/null is rw for everyone: EPERM on it is no matter of its bits.
        {"/dev/null", EPERM, true},
        {"/dev/null", EACCES, false},
        {"/dev/null", ENXIO, false},
        // A node that is gone cannot tell what its bits were.
        {"/dev/hidraw-not-there", EPERM, false},
    };
    // The whole text, so nothing that changes between tries (a count, a
    // time) can be in it: the service reports a problem when its text changes.
    for (const TextCase& c : cases) {
        const std::string bare = std::string("open ") + c.path + ": " + std::strerror(c.errorNumber);
        EXPECT_EQ(hidvarnok::DescribeOpenFailure(c.path, c.errorNumber), c.deviceListNamed ? bare + hint : bare)
            << c.path << " " << c.errorNumber;
    }
}

}  // namespace
