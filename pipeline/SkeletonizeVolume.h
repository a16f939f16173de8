#pragma once

#include "ResultClaims.h"
#include "SkeletonizeOptions.h"

#include <QIODevice>
#include <QString>

// Throws a usage Exception, before any work, for what a volume's run cannot do yet or at all:
// kept pieces, lines, overlays, and results in a format other than TIFF.
void CheckVolumeOptions(const SkeletonizeOptions& options, const QString& output);

// Reads the multi-page TIFF that `device` holds as one volume, its pages the slices from the
// front, each page a row at a time straight into a volume of one bit a voxel, under the same
// selection as a picture's; thins it and writes the skeleton to `output` as a multi-page TIFF,
// once `claims` grants it, pruned as options ask; measured into `result` under the spacing
// options give, else the one the first page states. Throws Exception with a one-line message:
// for a picture of one page or not a TIFF, and for pages of different sizes.
void SkeletonizeVolume(QIODevice& device, const QString& input, const QString& output,
                       const SkeletonizeOptions& options, ResultClaims& claims,
                       SkeletonizeResult& result);

// The same of the pictures of `folder` as the slices, from the front in the order of the last
// number in their names, each read a row at a time. Throws Exception for a picture without a
// number or with another's, for fewer than two, and for slices of different sizes or that
// cannot be read a row at a time.
void SkeletonizeSliceFolder(const QString& folder, const QString& output,
                            const SkeletonizeOptions& options, ResultClaims& claims,
                            SkeletonizeResult& result);
