#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct MountedVolume {
    QString rootPath;
    QString fileSystemType;
};

// The mount points a user would call drives: the root first, then real file
// systems mounted under the home, media and mount folders, by path. Pseudo
// and in-memory file systems are left out.
QStringList UserDrives(const QList<MountedVolume>& volumes);
// The same for the file systems mounted now.
QStringList UserDrives();

// The drive holding `path`: the longest drive root that contains it.
QString DriveOf(const QString& path, const QStringList& drives);
