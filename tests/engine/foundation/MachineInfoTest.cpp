/*
 * Checks how the product name, compatible string, system version and device id are derived from
 * system files and the list of network interfaces. The readers take a MachineInfoSources, which
 * the fixture points at a temporary folder, so a test writes the files it needs and then asks for
 * the value. Device tree files win over DMI files, and the first os-release file wins over the
 * second. Called without sources, the same functions read the machine that runs the tests.
 */
#include "engine/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace zv;

namespace {

class Machine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Of these paths just the dmi folder is created here. The device tree and both os-release
        // files stay absent until a test writes them, which is what the checks for missing values
        // rely on.
        sources.deviceTreeFolders = {dir.filePath("dt")};
        sources.dmiFolder = dir.filePath("dmi");
        sources.osReleaseFiles = {dir.filePath("os-release"), dir.filePath("lib-os-release")};
        QDir().mkpath(dir.filePath("dmi"));
    }
    // Opening with WriteOnly truncates, so a second write to the same name replaces the file. The
    // bytes reach the disk when f is destroyed on return, before the caller reads them.
    void write(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    MachineInfoSources sources;
};

LinkAddress link(const char *name, int family, unsigned type, QByteArray address, bool hasAddress = true)
{
    return {name, hasAddress, family, type, std::move(address)};
}

} // namespace

TEST_F(Machine, ModelFromTheDeviceTreeLosesItsTerminatingZero)
{
    // The 30 visible characters, the written zero and the literal's own terminator make 32 bytes.
    // GetDeviceInfo returns them raw, while GetProductName gives the 30 characters.
    write("dt/model", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 32));
    write("dt/compatible", QByteArray("raspberrypi,4-model-b\0brcm,bcm2711\0", 35));
    write("dmi/product_name", "ignored when there is a device tree\n");
    EXPECT_EQ(GetDeviceInfo("product-name", sources).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(GetDeviceInfo("product-name", sources).toByteArray().size(), 32);
    EXPECT_EQ(GetProductName(sources), "Raspberry Pi 4 Model B Rev 1.4");
    // The zero between the two entries is kept and just the last one goes, 35 bytes becoming 34.
    // The explicit length is needed because the text would otherwise end at the inner zero.
    EXPECT_EQ(GetCompatible(sources), QString::fromUtf8("raspberrypi,4-model-b\0brcm,bcm2711", 34));
    EXPECT_FALSE(GetDeviceInfo("../model", sources).isValid());
}

TEST_F(Machine, ModelFromDmiAndMissingProperties)
{
    // With no file to read, the string getters give empty text, while GetDeviceInfo gives an
    // invalid QVariant.
    EXPECT_EQ(GetProductName(sources), "");
    EXPECT_EQ(GetCompatible(sources), "");
    EXPECT_FALSE(GetDeviceInfo("product-name", sources).isValid());
    write("dmi/product_name", "ThinkPad X1 Carbon Gen 9 \n");
    write("dmi/sys_vendor", "LENOVO\n");
    write("dmi/product_family", "ThinkPad X1\n");
    write("dmi/board_name", "20XW\n");
    EXPECT_EQ(GetProductName(sources), "ThinkPad X1 Carbon Gen 9");
    // DMI has no compatible entry here, so the value is put together as vendor, comma, family.
    EXPECT_EQ(GetCompatible(sources), "LENOVO,ThinkPad X1");
    EXPECT_EQ(GetDeviceInfo("board-name", sources).toString(), "20XW");
}

TEST_F(Machine, SystemVersionFromOsRelease)
{
    EXPECT_EQ(GetSystemVersion(sources), "");
    write("lib-os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"11\"\n");
    EXPECT_EQ(GetSystemVersion(sources), "11");
    // The second file still says 11, so 12 proves the order. The value must also come out without
    // its quotes and the carriage return.
    write("os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\nVERSION_ID=\"12\"\r\nID=debian\n");
    EXPECT_EQ(GetSystemVersion(sources), "12");
    write("os-release", "VERSION_ID=22.04\n");
    EXPECT_EQ(GetSystemVersion(sources), "22.04");
    EXPECT_FALSE(GetSystemVersion().contains('\n')); // this machine's own
}

TEST_F(Machine, DeviceIdIsTheFirstEthernetAddress)
{
    // The length is given because the address starts with a zero byte, which would otherwise end
    // it at once.
    const QByteArray mac("\x00\x1a\x2b\x3c\x4d\x5e", 6);
    // An entry must have an address, the AF_PACKET family and the Ethernet type. In the first case
    // the loopback and tunnel fail on type, "x" has no address, and the first eth0 is AF_INET. The
    // second eth0 is taken, and eth1 comes too late.
    struct Case {
        const char *what;
        std::optional<std::vector<LinkAddress>> list;
        QString expected; // null: none
    } cases[] = {
        {"first Ethernet entry wins",
         std::vector<LinkAddress>{link("lo", AF_PACKET, ARPHRD_LOOPBACK, QByteArray(6, 0)),
                                  link("tun0", AF_PACKET, ARPHRD_NONE, {}), link("x", 0, 0, {}, false),
                                  link("eth0", AF_INET, ARPHRD_ETHER, {}), link("eth0", AF_PACKET, ARPHRD_ETHER, mac),
                                  link("eth1", AF_PACKET, ARPHRD_ETHER, QByteArray(6, '\x11'))},
         "00:1A:2B:3C:4D:5E"},
        {"no Ethernet interface", std::vector<LinkAddress>{link("lo", AF_PACKET, ARPHRD_LOOPBACK, QByteArray(6, 0))}, {}},
        {"the list cannot be read", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda refers to the current case, so it is valid for this pass only; the next pass
        // replaces it before use, and the call after the loop uses the default sources.
        sources.interfaces = [&c] { return c.list; };
        const QString id = getDeviceId(sources);
        EXPECT_EQ(id, c.expected);
        // QString compares null and empty as equal, so the line above cannot tell "no id" from an
        // empty one.
        EXPECT_EQ(id.isNull(), c.expected.isNull());
    }
    const QString own = getDeviceId(); // this machine's, when it has one: six groups
    if (!own.isNull()) {
        EXPECT_EQ(own.split(':').size(), 6);
    }
}
