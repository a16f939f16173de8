#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

// Throws "Cannot open file %s" when the file cannot be read.
QByteArray ReadWholeFile(const QString& fileName);

// Replaces the file atomically with what `write` puts on the device, so a
// failed write leaves the old file intact. `write` returns false when the
// device refused data. Throws "Cannot create file %s" when the file cannot
// be created.
void WriteFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write);

// File names as the system keeps them: bytes, usually UTF-8. A byte that is
// not part of valid UTF-8 becomes U+DC80 + byte, a lone surrogate, so that
// every name the system can open survives the trip through a QString, which
// Qt's own conversion would replace by U+FFFD.
QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);
// Creates `path` and the folders above it that are missing, by the bytes of
// their names; false when one cannot be made.
bool MakeFolders(const QString& path);
// The name for a message: undecodable bytes as \xE9.
QString PrintableFileName(const QString& name);
