#pragma once

#include "graphics/PictureFormat.h"

#include <QIODevice>
#include <QString>
#include <functional>

// Writes a result to `fileName`, or to standard output for "-", through
// `write`, which returns false when the device refused data. A file is
// replaced only once the new one is complete; on any failure, an exception
// from `write` included, the half-written file is removed and the old one
// stays. Failures throw Exception with the system's reason: "Cannot create
// file x.bmp: Permission denied".
void WriteResultFile(const QString& fileName, const std::function<bool(QIODevice&)>& write);

// Creates the folder that `fileName` goes in when it is missing, so that a
// run fails before its work, not after: throws Exception with the system's
// reason when no file can be created there. "-" needs nothing.
void PrepareDestination(const QString& fileName);

// From now on, SIGINT, SIGTERM and SIGHUP remove the files WriteResultFile
// is writing before ending the process as the signal would have. A SIGKILL
// can still leave one, named "RESULT.part-PID-N"; the old result stays.
void RemovePartFilesOnTermination();

// The format results are written in: `formatName` (an extension such as
// "png") when given, else the one `fileName`'s extension names, else BMP.
// Throws Exception for formats we do not write, saying why.
const PictureFormat& ResultFormat(const QString& fileName, const QString& formatName);
