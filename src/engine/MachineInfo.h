#pragma once
// What machine the program runs on: model and "compatible" strings, the system version and a hardware
// address for the mirroring receiver's device identifier.
//
// Sources: the device tree (/proc/device-tree, on ARM and other boards that have one), else the
// firmware's DMI table (/sys/class/dmi/id); /etc/os-release; the interface list of getifaddrs. Every
// function takes its sources as an argument so tests can point it at fixtures. None keeps state;
// everything reads files and never starts a process.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// One entry of the interface list.
struct LinkAddress {
    QString interfaceName;
    bool hasAddress = false;
    int family = 0;             // AF_PACKET for link-layer entries
    unsigned hardwareType = 0;  // ARPHRD_ETHER for Ethernet-type interfaces
    QByteArray hardwareAddress; // the address bytes
};

struct MachineInfoSources {
    QStringList deviceTreeFolders{QStringLiteral("/proc/device-tree"), QStringLiteral("/sys/firmware/devicetree/base")};
    QString dmiFolder = QStringLiteral("/sys/class/dmi/id");
    QStringList osReleaseFiles{QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")};
    // The interface list in the system's order; nullopt when it cannot be read.
    std::function<std::optional<std::vector<LinkAddress>>()> interfaces;

    static const MachineInfoSources &system();
};

// A property of the machine: from the device tree as raw bytes (QByteArray), else from DMI as text
// (QString); an invalid QVariant when there is none. "product-name" is the device tree's "model" or DMI's
// product_name; "compatible" is the device tree's list or DMI's "<sys_vendor>,<product_family>".
QVariant GetDeviceInfo(const QString &key, const MachineInfoSources &sources = MachineInfoSources::system());
// The model name and the compatible string as text, without trailing NULs or white space; empty when
// unknown.
QString GetProductName(const MachineInfoSources &sources = MachineInfoSources::system());
QString GetCompatible(const MachineInfoSources &sources = MachineInfoSources::system());
// The system's version (os-release VERSION_ID, e.g. "12"), without line breaks; empty when unknown.
QString GetSystemVersion(const MachineInfoSources &sources = MachineInfoSources::system());
// The hardware address of the first Ethernet-type interface as "%02X" pairs joined by ":"; a null QString
// when there is none or the list cannot be read.
QString getDeviceId(const MachineInfoSources &sources = MachineInfoSources::system());

} // namespace zv
