#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/resource.h>

struct Outcome {
    int exitCode;
    QString out;
    QString err;
    QByteArray outBytes;
};

// Runs the program as on a machine without a display.
// `input` is given on standard input; standard output goes to `outputFile`
// when one is named.
// `fileSizeLimit`, when not negative, is the most bytes a file may take, as
// on a full disk.
Outcome RunSkeletonize(const QStringList& arguments, const QByteArray& input = {},
                       const QString& outputFile = {}, rlim_t fileSizeLimit = RLIM_INFINITY);
