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
