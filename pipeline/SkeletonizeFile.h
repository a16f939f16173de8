#pragma once

#include "PageProgress.h"
#include "ResultClaims.h"
#include "SkeletonizeOptions.h"

#include <QString>

// Where page `page` (from 1) of a picture goes when its first page goes to
// `output`: "scan.bmp", then "scan-p2.bmp" and so on.
QString PageOutput(const QString& output, int page);

// Reads `input` ("-": standard input), recognising its format from the
// content, skeletonizes every page and writes each result to its
// PageOutput(`output`) ("-": standard output, the first page only),
// replacing an existing file only once the new one is complete. Each page's
// result is claimed in `claims` first (by default, kept off the input only)
// and a page whose result is refused fails the picture. Throws Exception
// with a one-line message; the pages before a failure stay written. Safe to
// call from several threads. Tells `progress` of every row read and written
// and every thinning pass.
SkeletonizeResult SkeletonizeFile(const QString& input, const QString& output,
                                  const SkeletonizeOptions& options = {},
                                  ResultClaims* claims = nullptr,
                                  const ProgressSink& progress = {});
