#pragma once

#include <QByteArray>
#include <QImage>

// The first image of an ICO file, alpha kept. Throws "Stream read error" when
// the file is shorter than its directory and "Icon image is not valid" when
// it is no icon.
QImage ReadIcon(const QByteArray& bytes);
