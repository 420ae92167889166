// SPDX-License-Identifier: LGPL-2.1-or-later
// HID access through Linux hidraw nodes, listed with libudev.
#include "HidBackend.h"

#include "NodePermissions.h"

#include <libudev.h>
#include <linux/hidraw.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hidvarnok {
namespace {

std::string Describe(const std::string& call, const std::string& path)
{
    return call + " " + path + ": " + std::strerror(errno);
}

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// The physical device above a hidraw node: the USB device when there is
// one, else the device the HID driver sits on (I2C, Bluetooth, uhid, ...).
std::string ParentKey(udev_device* hidraw)
{
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device"))
        return udev_device_get_syspath(usb);
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!hid)
        return udev_device_get_syspath(hidraw);
    if (udev_device* above = udev_device_get_parent(hid))
        return udev_device_get_syspath(above);
    return udev_device_get_syspath(hid);
}

// Where the device is plugged: the USB port path (the sysfs name of the USB
// device, "1-1.2"), else the HID physical path (HID_PHYS), else the node.
std::string Location(udev_device* hidraw, const char* node)
{
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device"))
        if (const char* port = udev_device_get_sysname(usb))
            return port;
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    const char* phys = hid ? udev_device_get_property_value(hid, "HID_PHYS") : nullptr;
    return phys && *phys ? phys : node;
}

// HID_ID of the hid device reads "bus:vendor:product" in hex.
void ReadIds(udev_device* hidraw, HidInterfaceInfo& info)
{
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    const char* id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    unsigned bus = 0, vendor = 0, product = 0;
    if (id && std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) == 3) {
        info.vendorId = static_cast<uint16_t>(vendor);
        info.productId = static_cast<uint16_t>(product);
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { if (m_fd >= 0) ::close(m_fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

class HidrawInterface : public HidInterface {
public:
    HidrawInterface(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

    bool ReadAttributes(HidAttributes& attributes, std::string& error) override
    {
        hidraw_devinfo info{};
        if (ioctl(m_fd.get(), HIDIOCGRAWINFO, &info) < 0) {
            error = Describe("ioctl(HIDIOCGRAWINFO)", m_path);
            return false;
        }
        attributes.vendorId = static_cast<uint16_t>(info.vendor);
        attributes.productId = static_cast<uint16_t>(info.product);

        int size = 0;
        if (ioctl(m_fd.get(), HIDIOCGRDESCSIZE, &size) < 0) {
            error = Describe("ioctl(HIDIOCGRDESCSIZE)", m_path);
            return false;
        }
        hidraw_report_descriptor descriptor{};
        descriptor.size = static_cast<__u32>(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
        if (ioctl(m_fd.get(), HIDIOCGRDESC, &descriptor) < 0) {
            error = Describe("ioctl(HIDIOCGRDESC)", m_path);
            return false;
        }
        attributes.reportDescriptor.assign(descriptor.value, descriptor.value + descriptor.size);
        return true;
    }

    bool WriteOutputReport(const uint8_t* report, size_t length, size_t& written, std::string& error) override
    {
        ssize_t n;
        do {
            n = ::write(m_fd.get(), report, length);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            written = 0;
            error = Describe("write", m_path);
            return false;
        }
        written = static_cast<size_t>(n);
        return true;
    }

    bool GetFeatureReport(uint8_t* report, size_t length, std::string& error) override
    {
        if (ioctl(m_fd.get(), HIDIOCGFEATURE(length), report) < 0) {
            error = Describe("ioctl(HIDIOCGFEATURE)", m_path);
            return false;
        }
        return true;
    }

private:
    FileDescriptor m_fd;
    std::string m_path;
};

class HidrawBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate(std::string& error) override
    {
        std::vector<HidInterfaceInfo> found;
        UdevPtr<udev> context(udev_new());
        if (!context) {
            error = "udev_new: cannot reach udev";
            return found;
        }
        UdevPtr<udev_enumerate> listing(udev_enumerate_new(context.get()));
        if (!listing || udev_enumerate_add_match_subsystem(listing.get(), "hidraw") < 0
            || udev_enumerate_scan_devices(listing.get()) < 0) {
            error = "udev_enumerate: cannot list hidraw devices";
            return found;
        }
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(listing.get()))
        {
            UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
            const char* node = device ? udev_device_get_devnode(device.get()) : nullptr;
            if (!node)
                continue;
            HidInterfaceInfo info;
            info.path = node;
            info.parentKey = ParentKey(device.get());
            info.location = Location(device.get(), node);
            ReadIds(device.get(), info);
            found.push_back(std::move(info));
        }
        return found;
    }

    std::unique_ptr<HidInterface> Open(const std::string& path, std::string& error, int& errorNumber) override
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            errorNumber = errno;
            error = DescribeOpenFailure(path, errorNumber);
            return nullptr;
        }
        return std::make_unique<HidrawInterface>(fd, path);
    }
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidrawBackend()
{
    return std::make_unique<HidrawBackend>();
}

}  // namespace hidvarnok
