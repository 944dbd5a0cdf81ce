#include "result_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace orvanel_cli {
namespace {

// Longest output of %.9g for a float: sign, 9 digits, point, exponent.
constexpr std::size_t kFloatChars = 32;

std::string FormatDouble(double value) {
    char buffer[kFloatChars];
    // 9 digits are far more than a picture needs and keep files readable.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::general, 9).ptr;
    return std::string(buffer, end);
}

struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;

    void Add(double x, double y) {
        if (empty) {
            minX = maxX = x;
            minY = maxY = y;
            empty = false;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

}  // namespace

std::string FormatFloat(float value) {
    char buffer[kFloatChars];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::general, 9).ptr;
    return std::string(buffer, end);
}

void WriteResultJson(std::ostream& out, const Triangulation& result) {
    out << "{\"ok\": true, \"vertices\": [";
    for (std::size_t v = 0; v < result.VertexCount(); ++v) {
        if (v > 0) out << ", ";
        out << '[' << FormatFloat(result.vertices[2 * v]) << ", "
            << FormatFloat(result.vertices[2 * v + 1]) << ']';
    }
    out << "], \"triangles\": [";
    for (std::size_t t = 0; t < result.TriangleCount(); ++t) {
        if (t > 0) out << ", ";
        out << '[' << result.triangles[3 * t] << ", " << result.triangles[3 * t + 1]
            << ", " << result.triangles[3 * t + 2] << ']';
    }
    out << "]}\n";
}

void WriteFailureJson(std::ostream& out, const std::string& message) {
    out << "{\"ok\": false, \"error\": " << nlohmann::json(message).dump() << "}\n";
}

void WriteSvg(std::ostream& out, const ContourSet& input, const Triangulation& result) {
    Bounds bounds;
    for (const Ring& ring : input.rings) {
        for (std::size_t i = 0; i + 1 < ring.size(); i += 2) bounds.Add(ring[i], ring[i + 1]);
    }
    // Output vertices lie within the input's bounds; taking them in as well
    // keeps the picture whole even if one did not.
    for (std::size_t i = 0; i + 1 < result.vertices.size(); i += 2) {
        bounds.Add(result.vertices[i], result.vertices[i + 1]);
    }

    const double width = bounds.maxX - bounds.minX;
    const double height = bounds.maxY - bounds.minY;
    // A single point or an empty input still gets a visible square.
    double size = std::max(width, height);
    if (!(size > 0)) size = 1;
    const double margin = 0.05 * size;  // 5% on each side: room for the strokes
    const double viewWidth = std::max(width, 0.0) + 2 * margin;
    const double viewHeight = std::max(height, 0.0) + 2 * margin;

    // The picture's longer side in pixels; strokes are sized against it.
    constexpr double kPixels = 800;
    const double pixel = std::max(viewWidth, viewHeight) / kPixels;
    const double pixelsWide = std::round(kPixels * viewWidth / std::max(viewWidth, viewHeight));
    const double pixelsHigh = std::round(kPixels * viewHeight / std::max(viewWidth, viewHeight));

    // Coordinates are written relative to the top-left corner of the bounds,
    // with y turned over, so that y points up and renderers working in single
    // precision keep the detail of shapes far from the origin.
    auto point = [&](double x, double y) {
        return FormatDouble(x - bounds.minX) + "," + FormatDouble(bounds.maxY - y);
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        << FormatDouble(std::max(pixelsWide, 1.0)) << "\" height=\""
        << FormatDouble(std::max(pixelsHigh, 1.0)) << "\" viewBox=\"" << FormatDouble(-margin)
        << ' ' << FormatDouble(-margin) << ' ' << FormatDouble(viewWidth) << ' '
        << FormatDouble(viewHeight) << "\">\n";
    out << "<title>" << input.rings.size() << " contours, " << input.pointCount << " points; "
        << result.VertexCount() << " vertices, " << result.TriangleCount()
        << " triangles</title>\n";
    out << "<rect x=\"" << FormatDouble(-margin) << "\" y=\"" << FormatDouble(-margin)
        << "\" width=\"" << FormatDouble(viewWidth) << "\" height=\"" << FormatDouble(viewHeight)
        << "\" fill=\"white\"/>\n";

    out << "<g id=\"triangles\" fill=\"#cfe2f3\" stroke=\"#5b8db8\" stroke-width=\""
        << FormatDouble(pixel) << "\" stroke-linejoin=\"round\">\n";
    const std::size_t vertexCount = result.VertexCount();
    for (std::size_t t = 0; t < result.TriangleCount(); ++t) {
        out << "<polygon points=\"";
        for (int corner = 0; corner < 3; ++corner) {
            const std::int32_t index = result.triangles[3 * t + corner];
            if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) continue;
            if (corner > 0) out << ' ';
            out << point(result.vertices[2 * index], result.vertices[2 * index + 1]);
        }
        out << "\"/>\n";
    }
    out << "</g>\n";

    out << "<g id=\"contours\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\""
        << FormatDouble(2.5 * pixel) << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
    for (const Ring& ring : input.rings) {
        if (ring.empty()) continue;
        if (ring.size() == 2) {
            // A one-point contour has no line to stroke; mark the point.
            out << "<circle cx=\"" << FormatDouble(ring[0] - bounds.minX) << "\" cy=\""
                << FormatDouble(bounds.maxY - ring[1]) << "\" r=\"" << FormatDouble(2.5 * pixel)
                << "\" fill=\"#c0392b\" stroke=\"none\"/>\n";
            continue;
        }
        out << "<polygon points=\"";
        for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
            if (i > 0) out << ' ';
            out << point(ring[i], ring[i + 1]);
        }
        out << "\"/>\n";
    }
    out << "</g>\n</svg>\n";
}

}  // namespace orvanel_cli
