#pragma once

#include "graphics/MetafileSvg.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>

struct MetafileHeader;

// Metafiles are converted to SVG in a separate, confined decoder process
// (skeletonize-metafile-decoder), so that a fault in the converters costs one
// picture. Each throws "Metafile could not be decoded: ..." saying what went
// wrong with the decoder.

// The SVG drawing of a metafile, empty when the converter gives up on it.
QByteArray DecodeMetafileToSvg(const QByteArray& metafile, const MetafileHeader& header);

// What the converters need of the header.
MetafilePlacement PlacementOf(const MetafileHeader& header);

// The decoder this process runs: $SKELETONIZER_METAFILE_DECODER when set,
// else the one installed or built with this code.
QString MetafileDecoderProgram();

// Runs a decoder on the given input with the limits of every decoder run and
// the given wall-clock time: what it answered after its greeting.
QByteArray RunMetafileDecoder(const QString& program, const QStringList& arguments,
                              const QByteArray& input, std::chrono::milliseconds timeout);
