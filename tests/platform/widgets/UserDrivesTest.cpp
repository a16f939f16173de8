#include "widgets/UserDrives.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

TEST(UserDrivesTest, KeepsRootFirstThenRealFileSystemsInUserFolders) {
    const QList<MountedVolume> mounted = {
        {"/proc", "proc"},           {"/", "overlay"},
        {"/sys", "sysfs"},           {"/run/media/ann/USB", "vfat"},
        {"/home", "ext4"},           {"/mnt/wsl", "tmpfs"},
        {"/media/cdrom", "iso9660"}, {"/boot", "ext4"},
        {"/mnt/backup", "nfs"},      {"/home", "ext4"},
        {"/homework", "ext4"},
    };
    EXPECT_EQ(UserDrives(mounted),
              QStringList({"/", "/home", "/media/cdrom", "/mnt/backup", "/run/media/ann/USB"}));
}

TEST(UserDrivesTest, RootIsThereEvenWhenNotReported) {
    EXPECT_EQ(UserDrives(QList<MountedVolume>{}), QStringList({"/"}));
}

TEST(DriveOfTest, PicksTheLongestRootHoldingThePath) {
    const QStringList drives = {"/", "/home", "/media/usb"};
    const struct {
        const char* path;
        const char* drive;
    } cases[] = {
        {"/", "/"},           {"/etc/ssl", "/"},
        {"/home", "/home"},   {"/home/ann/pictures", "/home"},
        {"/homework", "/"},   {"/media/usb/a", "/media/usb"},
        {"/media/usb2", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveOf(c.path, drives), c.drive) << c.path;
}

} // namespace
