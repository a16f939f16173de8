#pragma once

#include "VolumeSkeletonGraph.h"
#include "graphics/PictureRows.h"

#include <QString>

// The voxel size a volume's first slice states: x and y from its resolution tags, z from the
// slice spacing ImageJ writes in its description ("spacing=2.5"), else as x. In micrometres
// where a unit is stated (ImageJ's "unit=", else the resolution's centimetre), else in the
// numbers as they stand; 1, 1, 1 where nothing is stated. Dots an inch state nothing: picture
// programs write 72 or 96 of them by default, and no microscope measures in inches.
skel::VoxelSpacing StatedSpacing(const PictureRows::Scale& scale);

// "Z,Y,X" as --spacing takes it, or a usage Exception saying what is wrong.
skel::VoxelSpacing ParseSpacing(const QString& text);
