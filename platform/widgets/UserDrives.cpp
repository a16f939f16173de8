#include "widgets/UserDrives.h"

#include <QStorageInfo>
#include <algorithm>

namespace {
bool Contains(const QString& root, const QString& path) {
    return root == QLatin1String("/") || path == root || path.startsWith(root + QLatin1Char('/'));
}

bool IsUserFileSystem(const QString& type) {
    static const QStringList pseudo = {
        QStringLiteral("autofs"),      QStringLiteral("binfmt_misc"),
        QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("configfs"),    QStringLiteral("debugfs"),
        QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("mqueue"),      QStringLiteral("overlay"),
        QStringLiteral("proc"),        QStringLiteral("pstore"),
        QStringLiteral("ramfs"),       QStringLiteral("securityfs"),
        QStringLiteral("squashfs"),    QStringLiteral("sysfs"),
        QStringLiteral("tmpfs"),       QStringLiteral("tracefs"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.gvfsd-fuse")};
    return !pseudo.contains(type);
}
} // namespace

QStringList UserDrives(const QList<MountedVolume>& volumes) {
    static const QStringList userFolders = {QStringLiteral("/home"), QStringLiteral("/media"),
                                            QStringLiteral("/mnt"), QStringLiteral("/run/media")};
    QStringList drives;
    for (const MountedVolume& volume : volumes) {
        const bool underUserFolder =
            std::any_of(userFolders.begin(), userFolders.end(),
                        [&](const QString& folder) { return Contains(folder, volume.rootPath); });
        if (underUserFolder && IsUserFileSystem(volume.fileSystemType) &&
            !drives.contains(volume.rootPath))
            drives.append(volume.rootPath);
    }
    drives.sort();
    drives.prepend(QStringLiteral("/"));
    return drives;
}

QStringList UserDrives() {
    QList<MountedVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes())
        volumes.append({storage.rootPath(), QString::fromUtf8(storage.fileSystemType())});
    return UserDrives(volumes);
}

QString DriveOf(const QString& path, const QStringList& drives) {
    QString best = QStringLiteral("/");
    for (const QString& drive : drives)
        if (Contains(drive, path) && drive.size() > best.size())
            best = drive;
    return best;
}
