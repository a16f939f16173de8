#pragma once

#include <QByteArray>
#include <QSize>

struct MetafileHeader;

// SVG drawings of metafiles for display, empty when the converter gives up.
QByteArray EnhancedMetafileToSvg(const QByteArray& emf, QSize size);
QByteArray WindowsMetafileToSvg(const QByteArray& wmf, const MetafileHeader& header);
