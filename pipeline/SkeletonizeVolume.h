#pragma once

#include "ResultClaims.h"
#include "SkeletonizeOptions.h"

#include <QIODevice>
#include <QString>

// Throws a usage Exception, before any work, for what a volume's run cannot do yet or at all:
// figures, pruning and kept pieces, overlays, and results in a format other than TIFF.
void CheckVolumeOptions(const SkeletonizeOptions& options, const QString& output);

// Reads the multi-page TIFF that `device` holds as one volume, its pages the slices from the
// front, each page a row at a time straight into a volume of one bit a voxel, under the same
// selection as a picture's; thins it and writes the skeleton to `output` as a multi-page TIFF,
// once `claims` grants it. Throws Exception with a one-line message: for a picture of one page
// or not a TIFF, and for pages of different sizes.
void SkeletonizeVolume(QIODevice& device, const QString& input, const QString& output,
                       const SkeletonizeOptions& options, ResultClaims& claims,
                       SkeletonizeResult& result);
