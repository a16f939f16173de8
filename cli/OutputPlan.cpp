#include "OutputPlan.h"

#include "ResultClaims.h"
#include "UsageError.h"
#include "graphics/PictureFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString StandardStream = QStringLiteral("-");

bool IsFolder(const QString& input) {
    return input != StandardStream && QFileInfo(input).isDir();
}

bool NamesFolder(const OutputRequest& request) {
    return request.inputs.size() > 1 || std::ranges::any_of(request.inputs, IsFolder) ||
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

// Found by their extension: a folder holds much besides pictures. Nothing
// in `results` (a canonical folder) below `folder` is taken, so that a run
// whose results go below its inputs reads the same pictures when repeated.
QStringList PicturesIn(const QString& folder, const QString& results) {
    const bool skipResults = QFileInfo(folder).canonicalFilePath() != results;
    QStringList patterns;
    for (const PictureFormat& format : PictureFormats())
        for (const char* extension : format.extensions)
            patterns << QStringLiteral("*.") + QLatin1String(extension);
    QDirIterator it(folder, patterns, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    QStringList pictures;
    while (it.hasNext()) {
        const QString picture = it.next();
        const QString canonical = QFileInfo(QFileInfo(picture).absolutePath()).canonicalFilePath();
        if (!skipResults ||
            (canonical != results && !canonical.startsWith(results + QLatin1Char('/'))))
            pictures << picture;
    }
    pictures.sort();
    return pictures;
}

// The result of `relative` (a path below the input folder, or a file name)
// in `folder`, its subfolder created.
Job JobInFolder(const QString& input, const QString& relative, const QDir& folder,
                const QString& extension) {
    const QFileInfo info(relative);
    const QString stem =
        input == StandardStream ? QStringLiteral("stdin") : info.completeBaseName();
    const QString subfolder = info.path() == QLatin1String(".") ? QString() : info.path();
    const QString name = stem + QLatin1Char('.') + extension;
    Job job{input,
            folder.filePath(subfolder.isEmpty() ? name : subfolder + QLatin1Char('/') + name),
            {}};
    if (!subfolder.isEmpty() && !folder.mkpath(subfolder))
        job.error = QStringLiteral("Cannot create folder %1").arg(folder.filePath(subfolder));
    return job;
}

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
            if (!IsFolder(input)) {
                jobs.push_back(
                    JobInFolder(input, QFileInfo(input).fileName(), folder, request.extension));
            } else if (!request.recursive) {
                jobs.push_back(
                    {input,
                     {},
                     QStringLiteral("Is a folder; use -r to skeletonize the pictures in it")});
            } else {
                const QDir root(QFileInfo(input).absoluteFilePath());
                for (const QString& picture :
                     PicturesIn(input, QFileInfo(folder.path()).canonicalFilePath()))
                    jobs.push_back(JobInFolder(
                        picture, root.relativeFilePath(QFileInfo(picture).absoluteFilePath()),
                        folder, request.extension));
            }
        }
    }
    RefuseCollisions(jobs);
    return jobs;
}
