#include "VolumeSpacing.h"

#include "core/Exception.h"

#include <QList>
#include <cmath>

namespace {

// Micrometres in one of the units ImageJ and TIFF name; 0 for none or one we do not know.
double Micrometres(const QByteArray& unit) {
    const QByteArray name = unit.trimmed().toLower();
    if (name == "micron" || name == "microns" || name == "um" || name == "\xc2\xb5m" ||
        name == "\\u00b5m")
        return 1;
    if (name == "nm" || name == "nanometer" || name == "nanometre")
        return 1e-3;
    if (name == "mm" || name == "millimeter" || name == "millimetre")
        return 1e3;
    if (name == "cm" || name == "centimeter" || name == "centimetre")
        return 1e4;
    if (name == "m" || name == "meter" || name == "metre")
        return 1e6;
    if (name == "inch" || name == "in")
        return 25400;
    return 0;
}

bool Positive(double value) {
    return value > 0 && std::isfinite(value);
}

} // namespace

skel::VoxelSpacing StatedSpacing(const PictureRows::Scale& scale) {
    // ImageJ keeps "key=value" lines; its unit, where it names one, is that of the resolution
    // tags too, which it writes without a unit of their own.
    double imageJUnit = 0, slices = 0;
    if (scale.description.startsWith("ImageJ="))
        for (const QByteArray& line : scale.description.split('\n')) {
            const qsizetype equals = line.indexOf('=');
            const QByteArray key = line.left(equals), value = line.mid(equals + 1);
            if (key == "unit")
                imageJUnit = Micrometres(value);
            else if (key == "spacing")
                slices = value.toDouble();
        }
    const bool inches = imageJUnit == 0 && scale.unit == 2;
    const double unit = imageJUnit > 0 ? imageJUnit : scale.unit == 3 ? 1e4 : 1;
    skel::VoxelSpacing spacing;
    if (Positive(scale.x) && !inches) {
        spacing.x = unit / scale.x;
        spacing.y = Positive(scale.y) ? unit / scale.y : spacing.x;
        spacing.z = spacing.x;
    }
    if (Positive(slices))
        spacing.z = slices * unit;
    return spacing;
}

skel::VoxelSpacing ParseSpacing(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    double values[3] = {};
    bool good = parts.size() == 3;
    for (qsizetype i = 0; good && i < 3; ++i)
        values[i] = parts[i].trimmed().toDouble(&good), good = good && Positive(values[i]);
    if (!good)
        throw UsageError(QStringLiteral("--spacing takes three positive numbers Z,Y,X, the size "
                                        "of a voxel between slices, rows and columns, not '%1'")
                             .arg(text));
    return {values[0], values[1], values[2]};
}
