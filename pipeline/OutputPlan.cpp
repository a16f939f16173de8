/*
 * Works out, before any picture is processed, which job each input becomes and where its result
 * goes. PlanOutputs first settles whether the output is standard output, one file or a folder; for
 * a folder it creates it, expands input folders through PicturesIn and Walk, and names each result
 * with JobInFolder. RefuseCollisions runs last, over the finished list. Trouble with the request
 * as a whole is thrown, while trouble with one input is kept in its job's error so that the others
 * can still run.
 */
#include "OutputPlan.h"

#include "ResultClaims.h"
#include "core/Exception.h"
#include "graphics/FileIo.h"
#include "graphics/PictureFormat.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString StandardStream = QStringLiteral("-");

// stat follows symlinks, so a link to a folder counts as one. A path that cannot be looked up
// counts as a file.
bool IsFolder(const QString& input) {
    struct stat status {};
    return input != StandardStream && stat(EncodeFileName(input).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

// With foldersWhole, a single folder as input does not make the output a folder: its result may be
// one named file.
bool NamesFolder(const OutputRequest& request) {
    return request.inputs.size() > 1 ||
           (!request.foldersWhole && std::ranges::any_of(request.inputs, IsFolder)) ||
           request.output.endsWith(QLatin1Char('/')) || QFileInfo(request.output).isDir();
}

QDir OutputFolder(const QString& output) {
    const QFileInfo info(output);
    if (info.exists() && !info.isDir())
        throw UsageError(QStringLiteral("%1 is not a folder").arg(output));
    if (!QDir().mkpath(output))
        throw UsageError(QStringLiteral("cannot create folder %1").arg(output));
    return QDir(output);
}

// The dot must not come first: ".png" is a hidden file without an extension, while "scan.v2.png"
// is judged by "png".
bool IsPictureName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && FormatForExtension(QStringView(name).mid(dot + 1)) != nullptr;
}

// The pictures below `folder`, symlinks followed, each folder once. Read by
// bytes: QDirIterator passes over names that are not UTF-8.
void Walk(const QString& folder, std::set<std::pair<dev_t, ino_t>>& seen, QStringList& pictures) {
    const QByteArray path = EncodeFileName(folder);
    struct stat status {};
    // Device and inode identify a folder under whatever path it is reached. They are recorded
    // before descending, so a symlink back to a parent ends here instead of recursing forever.
    if (stat(path.constData(), &status) != 0 || !seen.insert({status.st_dev, status.st_ino}).second)
        return;
    DIR* directory = opendir(path.constData());
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory)) {
        const QByteArray name(entry->d_name);
        // This also drops "." and "..".
        if (name.startsWith('.')) // hidden, as a file manager hides them
            continue;
        const QByteArray childPath = path + '/' + name;
        if (stat(childPath.constData(), &status) != 0)
            continue;
        const QString fileName = DecodeFileName(name);
        const QString child = folder + QLatin1Char('/') + fileName;
        if (S_ISDIR(status.st_mode))
            Walk(child, seen, pictures);
        else if (S_ISREG(status.st_mode) && IsPictureName(fileName) &&
                 access(childPath.constData(), R_OK) == 0)
            pictures << child;
    }
    closedir(directory);
}

// The real folder a path lies in, by bytes.
QString RealFolder(const QString& path) {
    char* real = realpath(EncodeFileName(QFileInfo(path).absolutePath()).constData(), nullptr);
    const QString folder = real ? DecodeFileName(QByteArray(real)) : QString();
    std::free(real);
    return folder;
}

// Found by their extension: a folder holds much besides pictures. Nothing
// in `results` (a canonical folder) below `folder` is taken, so that a run
// whose results go below its inputs reads the same pictures when repeated.
QStringList PicturesIn(const QString& folder, const QString& results) {
    // When the results go into the input folder itself, skipping them would leave no pictures at
    // all. With input "in" and results in "in/out", "in/out/a.png" is passed over; the slash in
    // the comparison below keeps "in/out2/a.png".
    const bool skipResults = QFileInfo(folder).canonicalFilePath() != results;
    std::set<std::pair<dev_t, ino_t>> seen;
    QStringList found;
    Walk(QDir::cleanPath(folder), seen, found);
    QStringList pictures;
    for (const QString& picture : found) {
        const QString canonical = RealFolder(picture);
        if (!skipResults ||
            (canonical != results && !canonical.startsWith(results + QLatin1Char('/'))))
            pictures << picture;
    }
    // readdir promises no order. Sorting makes the jobs, and which of two colliding pictures wins,
    // the same in each run.
    pictures.sort();
    return pictures;
}

// The result of `relative` (a path below the input folder, or a file name)
// in `folder`, its subfolder created.
Job JobInFolder(const QString& input, const QString& relative, const QDir& folder,
                const QString& extension) {
    // Taken apart as text: QFileInfo would lose the bytes of a name that is
    // not UTF-8.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    // For "sub/a.b.png" and the extension "bmp", the file name is "a.b.png", the stem "a.b" and
    // the result "sub/a.b.bmp". Without a slash, lastIndexOf gives -1 and mid(0) keeps the whole
    // name.
    const QString fileName = relative.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = input == StandardStream ? QStringLiteral("stdin")
                                                 : (dot > 0 ? fileName.left(dot) : fileName);
    const QString subfolder = slash < 0 ? QString() : relative.left(slash);
    const QString name = stem + QLatin1Char('.') + extension;
    Job job{input,
            folder.filePath(subfolder.isEmpty() ? name : subfolder + QLatin1Char('/') + name),
            {}};
    if (!subfolder.isEmpty() && !MakeFolders(folder.filePath(subfolder)))
        job.error = QStringLiteral("Cannot create folder %1").arg(folder.filePath(subfolder));
    return job;
}

// The claims learn the inputs of all jobs first, so an early result cannot replace a later job's
// input. Then the first job to claim a file keeps it: of "a.png" and "a.tif", both bound for
// "a.bmp", the second gets the error.
void RefuseCollisions(std::vector<Job>& jobs) {
    ResultClaims claims(jobs);
    for (Job& job : jobs)
        if (job.error.isEmpty())
            job.error = claims.Claim(job.output, job.input);
}

} // namespace

std::vector<Job> PlanOutputs(const OutputRequest& request) {
    if (request.inputs.count(StandardStream) > 1)
        throw UsageError(QStringLiteral("standard input can be read only once"));
    std::vector<Job> jobs;
    if (request.output == StandardStream) {
        if (request.inputs.size() != 1 || IsFolder(request.inputs.front()))
            throw UsageError(QStringLiteral("standard output takes one picture"));
        jobs.push_back({request.inputs.front(), request.output, {}});
    } else if (!NamesFolder(request)) {
        jobs.push_back({request.inputs.front(), request.output, {}});
    } else {
        const QDir folder = OutputFolder(request.output);
        for (const QString& input : request.inputs) {
            if (!IsFolder(input) || request.foldersWhole) {
                // Cleaning drops a trailing slash, without which "scans/vol/" would have no name
                // after its last slash.
                const QString clean = QDir::cleanPath(input);
                jobs.push_back(JobInFolder(input,
                                           clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1),
                                           folder, request.extension));
            } else if (!request.recursive) {
                jobs.push_back(
                    {input,
                     {},
                     QStringLiteral("Is a folder; use -r to skeletonize the pictures in it")});
            } else {
                // The output folder already exists here, as canonicalFilePath needs. Walk started
                // from the cleaned input, so cutting its length and one slash leaves the relative
                // path: "in/sub/a.png" under "in/" becomes "sub/a.png".
                for (const QString& picture :
                     PicturesIn(input, QFileInfo(folder.path()).canonicalFilePath()))
                    jobs.push_back(JobInFolder(picture,
                                               picture.mid(QDir::cleanPath(input).size() + 1),
                                               folder, request.extension));
            }
        }
    }
    RefuseCollisions(jobs);
    return jobs;
}
