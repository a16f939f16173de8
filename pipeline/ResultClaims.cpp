/*
 * Keeps results off the inputs and off each other by comparing files under two kinds of key. The
 * constructor records each input's directory entry and inode in one set, which then stays
 * unchanged; Claim tests a result against both and records its owner by entry.
 */
#include "ResultClaims.h"

#include "graphics/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

const QString StandardStream = QStringLiteral("-");

// The directory entry a path names, its folders resolved: what a result
// written there by renaming replaces.
QString Entry(const QString& path) {
    const QFileInfo info(path);
    // A folder that does not exist has no canonical path, so its cleaned absolute path stands in.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/') +
           info.fileName();
}

// The file behind a path, hard links and symlinks alike; empty when there is none.
QString Inode(const QString& path) {
    struct stat status {};
    if (stat(EncodeFileName(path).constData(), &status) != 0)
        return {};
    return QStringLiteral("inode %1:%2").arg(status.st_dev).arg(status.st_ino);
}

} // namespace

ResultClaims::ResultClaims(const std::vector<Job>& jobs) {
    for (const Job& job : jobs) {
        if (job.input == StandardStream)
            continue;
        // Entries start with a slash and inode keys with "inode", so the two cannot be confused.
        inputs_.insert(Entry(job.input));
        if (const QString inode = Inode(job.input); !inode.isEmpty())
            inputs_.insert(inode);
    }
}

QString ResultClaims::Claim(const QString& output, const QString& input) {
    if (output == StandardStream)
        return {};
    const QString entry = Entry(output);
    const QString inode = Inode(output);
    const std::lock_guard lock(mutex_);
    if (inputs_.contains(entry) || (!inode.isEmpty() && inputs_.contains(inode)))
        return QStringLiteral("result %1 would overwrite an input").arg(output);
    const auto owner = owners_.constFind(entry);
    // The same input may claim its result again.
    if (owner != owners_.cend() && *owner != input)
        return QStringLiteral("result %1 is already taken by %2").arg(output, *owner);
    owners_.insert(entry, input);
    return {};
}
