/*
 * Streams lines as XML straight into the caller's device, either as an SVG drawing or as a GraphML
 * graph. Both writers turn coordinates into text with the same helpers and end in Finish, where a
 * device that failed at some earlier point becomes an exception, so an error midway surfaces only
 * after the last element. Coordinates stay in the pixels they came in; no georeference is applied.
 * The GraphML writer puts out nodes before lines, because the ids it gives to loops depend on the
 * largest node id.
 */
#include "vector/DrawingFiles.h"

#include "core/Exception.h"

#include <QXmlStreamWriter>
#include <charconv>

namespace {

// The shortest text that reads back as `value`; a line of a million cells has two million.
QString Number(double value) {
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the conversion cannot run out of room and its error code is not looked at. No terminating
    // zero is written, hence the explicit length below.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

// Joins points as "x,y x,y", the form an SVG polyline takes: (1.5, 2) and (3, 4) give "1.5,2 3,4".
// std::to_chars ignores the locale, so a decimal comma can never mix with the separating one. No
// points give an empty string.
QString Path(const std::vector<std::array<double, 2>>& points) {
    QByteArray path;
    // Twelve bytes a point is an estimate, enough for "123.5,678.5 "; longer numbers only make the
    // array grow.
    path.reserve(qsizetype(points.size()) * 12);
    // Holds one point: two numbers of up to 24 characters and the comma make 49.
    char text[64];
    for (const auto& [x, y] : points) {
        char* end = std::to_chars(text, text + 32, x).ptr;
        *end++ = ',';
        end = std::to_chars(end, text + sizeof text, y).ptr;
        if (!path.isEmpty())
            path += ' ';
        path.append(text, end - text);
    }
    return QString::fromLatin1(path);
}

void Finish(QXmlStreamWriter& xml, QIODevice& device) {
    xml.writeEndDocument();
    // The stream writer remembers a failed write, so this single check covers the whole document.
    if (xml.hasError())
        throw Exception(QStringLiteral("Cannot write the lines: %1").arg(device.errorString()));
}

} // namespace

void WriteSvgLines(QIODevice& device, int width, int height, const std::vector<VectorLine>& lines) {
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeAttribute(QStringLiteral("width"), QString::number(width));
    xml.writeAttribute(QStringLiteral("height"), QString::number(height));
    // With the same size as width and height, one unit of the drawing is one pixel of the picture.
    xml.writeAttribute(QStringLiteral("viewBox"),
                       QStringLiteral("0 0 %1 %2").arg(width).arg(height));
    xml.writeStartElement(QStringLiteral("g"));
    // SVG fills a polyline with black by default, which would turn bent lines and loops into
    // blots.
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
    xml.writeAttribute(QStringLiteral("stroke"), QStringLiteral("#FF0000"));
    xml.writeAttribute(QStringLiteral("stroke-width"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
    xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
    for (const VectorLine& line : lines) {
        // An empty element still takes the attributes written right after it; the next element or
        // end tag closes it.
        xml.writeEmptyElement(QStringLiteral("polyline"));
        xml.writeAttribute(QStringLiteral("points"), Path(line.points));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    Finish(xml, device);
}

void WriteGraphMl(QIODevice& device, const std::vector<VectorLine>& lines,
                  const std::vector<VectorNode>& nodes) {
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("graphml"));
    xml.writeDefaultNamespace(QStringLiteral("http://graphml.graphdrawing.org/xmlns"));
    // Declares a property that data elements refer to by `id`; the id serves as the visible name
    // too. A name passed to `data` below has to be declared here with a fitting owner.
    const auto key = [&](const char* id, const char* owner, const char* type) {
        xml.writeEmptyElement(QStringLiteral("key"));
        xml.writeAttribute(QStringLiteral("id"), QLatin1String(id));
        xml.writeAttribute(QStringLiteral("for"), QLatin1String(owner));
        xml.writeAttribute(QStringLiteral("attr.name"), QLatin1String(id));
        xml.writeAttribute(QStringLiteral("attr.type"), QLatin1String(type));
    };
    key("x", "node", "double");
    key("y", "node", "double");
    key("kind", "all", "string");
    key("component", "all", "long");
    key("length", "edge", "double");
    key("path", "edge", "string");
    xml.writeStartElement(QStringLiteral("graph"));
    xml.writeAttribute(QStringLiteral("edgedefault"), QStringLiteral("undirected"));
    const auto data = [&](const char* name, const QString& value) {
        xml.writeStartElement(QStringLiteral("data"));
        xml.writeAttribute(QStringLiteral("key"), QLatin1String(name));
        xml.writeCharacters(value);
        xml.writeEndElement();
    };
    const auto node = [&](qint64 id, const std::array<double, 2>& point, const QString& kind,
                          qint64 component) {
        xml.writeStartElement(QStringLiteral("node"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("n%1").arg(id));
        data("x", Number(point[0]));
        data("y", Number(point[1]));
        data("kind", kind);
        data("component", QString::number(component));
        xml.writeEndElement();
    };
    // One past the largest node id, free for loops: nodes 0, 1 and 4 leave 5, so the first loop
    // becomes n5 and the next n6. Without nodes the loops start at n0.
    qint64 next = 0;
    for (const VectorNode& n : nodes) {
        node(n.id, n.point, n.kind, n.component);
        next = std::max(next, n.id + 1);
    }
    for (const VectorLine& line : lines) {
        qint64 from = line.from, to = line.to;
        // A loop gets a node of its own, written before the edge that names it as both ends. It
        // needs at least one point, since the first one places the node.
        if (from < 0) {
            from = to = next++;
            node(from, line.points.front(), line.kind, line.component);
        }
        xml.writeStartElement(QStringLiteral("edge"));
        xml.writeAttribute(QStringLiteral("source"), QStringLiteral("n%1").arg(from));
        xml.writeAttribute(QStringLiteral("target"), QStringLiteral("n%1").arg(to));
        data("length", Number(line.length));
        data("kind", line.kind);
        data("component", QString::number(line.component));
        data("path", Path(line.points));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    Finish(xml, device);
}
