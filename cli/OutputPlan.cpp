#include "OutputPlan.h"

#include "UsageError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

QString Normalized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool NamesFolder(const QString& output, qsizetype inputCount) {
    return inputCount > 1 || output.endsWith(QLatin1Char('/')) || QFileInfo(output).isDir();
}

QDir OutputFolder(const QString& output) {
    const QFileInfo info(output);
    if (info.exists() && !info.isDir())
        throw UsageError(QStringLiteral("%1 is not a folder").arg(output));
    if (!QDir().mkpath(output))
        throw UsageError(QStringLiteral("cannot create folder %1").arg(output));
    return QDir(output);
}

} // namespace

std::vector<Job> PlanOutputs(const QStringList& inputs, const QString& output) {
    std::vector<Job> jobs;
    if (!NamesFolder(output, inputs.size())) {
        jobs.push_back({inputs.front(), output, {}});
    } else {
        const QDir folder = OutputFolder(output);
        for (const QString& input : inputs) {
            const QString name = QFileInfo(input).completeBaseName() + QStringLiteral(".bmp");
            jobs.push_back({input, folder.filePath(name), {}});
        }
    }

    QSet<QString> inputPaths;
    for (const QString& input : inputs)
        inputPaths.insert(Normalized(input));
    QHash<QString, QString> firstInputFor;
    for (Job& job : jobs) {
        const QString target = Normalized(job.output);
        if (inputPaths.contains(target))
            job.error = QStringLiteral("result %1 would overwrite an input").arg(job.output);
        else if (firstInputFor.contains(target))
            job.error = QStringLiteral("result %1 is already taken by %2")
                            .arg(job.output, firstInputFor.value(target));
        else
            firstInputFor.insert(target, job.input);
    }
    return jobs;
}
