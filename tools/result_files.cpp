/*
 * Turns tessellation results into JSON, GeoJSON and OBJ text and adds up their area. A result
 * keeps two floats per vertex and three vertex indices per triangle in flat arrays, and its
 * indices count from 0 within that result. The JSON and OBJ writers join all results into one
 * vertex list and therefore shift the indices by the vertices that came before, while GeoJSON
 * spells out the coordinates and needs no shift. Results and input features are matched by
 * position, so results[f] must belong to input.features[f].
 */
#include "result_files.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace orvanel_cli {
namespace {

// Longest output of %.9g for a float: sign, 9 digits, point, exponent.
constexpr std::size_t kFloatChars = 32;

// Writes the corners of triangle `t` as "[x, y], [x, y], [x, y]", with the
// first corner repeated at the end when `closed` (a GeoJSON ring).
void WriteCorners(std::ostream& out, const Triangulation& result, std::size_t t, bool closed) {
    // The remainder brings a fourth corner back to the first: 0, 1, 2, 0.
    for (int corner = 0; corner < (closed ? 4 : 3); ++corner) {
        const std::int32_t v = result.triangles[3 * t + corner % 3];
        if (corner > 0) out << ", ";
        out << '[' << FormatFloat(result.vertices[2 * v]) << ", "
            << FormatFloat(result.vertices[2 * v + 1]) << ']';
    }
}

}  // namespace

// Adds the absolute cross product of two edges per triangle, which is twice its area, and halves
// the sum at the end. The corners (0,0), (4,0), (0,3) give 4 * 3 - 0 * 0 = 12, so an area of 6.
// Taking the absolute value makes the winding of a triangle irrelevant.
double InsideArea(const Triangulation& result) {
    double twice = 0;
    const auto& xy = result.vertices;
    for (std::size_t t = 0; t < result.TriangleCount(); ++t) {
        // Doubling a vertex index gives the place of its x, with y right after it: vertex 5 is at
        // xy[10] and xy[11].
        const std::size_t a = 2 * result.triangles[3 * t];
        const std::size_t b = 2 * result.triangles[3 * t + 1];
        const std::size_t c = 2 * result.triangles[3 * t + 2];
        // Widening to double before subtracting keeps the differences from being rounded to float.
        const double cross = (double(xy[b]) - xy[a]) * (double(xy[c + 1]) - xy[a + 1]) -
                             (double(xy[b + 1]) - xy[a + 1]) * (double(xy[c]) - xy[a]);
        twice += std::fabs(cross);
    }
    return twice / 2;
}

// Nine significant digits are enough to read any finite float back unchanged; 0.1f comes out as
// 0.100000001. The decimal point does not depend on the locale.
std::string FormatFloat(float value) {
    char buffer[kFloatChars];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::general, 9).ptr;
    return std::string(buffer, end);
}

void WriteResultJson(std::ostream& out, const ContourSet& input,
                     const std::vector<Triangulation>& results) {
    out << "{\"ok\": true, \"vertices\": [";
    // Shared by all results, so the commas stay right across their borders and an empty result
    // leaves no stray one.
    bool first = true;
    for (const Triangulation& result : results) {
        for (std::size_t v = 0; v < result.VertexCount(); ++v) {
            if (!first) out << ", ";
            first = false;
            out << '[' << FormatFloat(result.vertices[2 * v]) << ", "
                << FormatFloat(result.vertices[2 * v + 1]) << ']';
        }
    }
    out << "], \"triangles\": [";
    first = true;
    std::size_t offset = 0;
    for (const Triangulation& result : results) {
        for (std::size_t t = 0; t < result.TriangleCount(); ++t) {
            if (!first) out << ", ";
            first = false;
            out << '[' << offset + result.triangles[3 * t] << ", "
                << offset + result.triangles[3 * t + 1] << ", "
                << offset + result.triangles[3 * t + 2] << ']';
        }
        // Moved on only after the triangles of this result are written. If the first result has 4
        // vertices, index 0 of the second becomes 4.
        offset += result.VertexCount();
    }
    out << "], \"features\": [";
    // Running starts of each feature's share in the joined lists. After a first result with 4
    // vertices and 2 triangles, the second starts at vertex 4 and triangle 2. A result without
    // triangles still gets its entry, with a count of 0.
    std::size_t vertex = 0, triangle = 0;
    for (std::size_t f = 0; f < results.size(); ++f) {
        if (f > 0) out << ", ";
        out << "{\"source\": " << input.features[f].sourceIndex << ", \"first_vertex\": " << vertex
            << ", \"vertex_count\": " << results[f].VertexCount()
            << ", \"first_triangle\": " << triangle
            << ", \"triangle_count\": " << results[f].TriangleCount() << '}';
        vertex += results[f].VertexCount();
        triangle += results[f].TriangleCount();
    }
    out << "]}\n";
}

void WriteFailureJson(std::ostream& out, const std::string& message) {
    // dump() adds the surrounding quotes and escapes quotes and backslashes, such as those in a
    // file path.
    out << "{\"ok\": false, \"error\": " << nlohmann::json(message).dump() << "}\n";
}

// Writes one feature per triangle, tagged with the source index of the feature it came from. A
// result without triangles leaves no trace, and with no triangles at all the list is empty but
// still valid.
void WriteResultGeoJson(std::ostream& out, const ContourSet& input,
                        const std::vector<Triangulation>& results) {
    out << "{\"type\": \"FeatureCollection\", \"features\": [";
    bool first = true;
    for (std::size_t f = 0; f < results.size(); ++f) {
        const Triangulation& result = results[f];
        for (std::size_t t = 0; t < result.TriangleCount(); ++t) {
            out << (first ? "\n" : ",\n");
            first = false;
            out << "{\"type\": \"Feature\", \"properties\": {\"feature\": "
                << input.features[f].sourceIndex
                << "}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[";
            WriteCorners(out, result, t, true);
            out << "]]}}";
        }
    }
    out << "\n]}\n";
}

void WriteResultObj(std::ostream& out, const ContourSet& input,
                    const std::vector<Triangulation>& results) {
    // The totals need a loop of their own because the header line comes before the data.
    std::size_t vertices = 0, triangles = 0;
    for (const Triangulation& result : results) {
        vertices += result.VertexCount();
        triangles += result.TriangleCount();
    }
    out << "# orvanel: " << results.size() << (results.size() == 1 ? " pass, " : " passes, ")
        << vertices << " vertices, " << triangles << " triangles\n";
    std::size_t offset = 1;  // OBJ counts vertices from 1
    for (std::size_t f = 0; f < results.size(); ++f) {
        const Triangulation& result = results[f];
        out << "o feature_" << input.features[f].sourceIndex << '\n';
        for (std::size_t v = 0; v < result.VertexCount(); ++v) {
            // OBJ vertices have three coordinates, so the flat result gets a z of 0.
            out << "v " << FormatFloat(result.vertices[2 * v]) << ' '
                << FormatFloat(result.vertices[2 * v + 1]) << " 0\n";
        }
        for (std::size_t t = 0; t < result.TriangleCount(); ++t) {
            out << "f " << offset + result.triangles[3 * t] << ' '
                << offset + result.triangles[3 * t + 1] << ' '
                << offset + result.triangles[3 * t + 2] << '\n';
        }
        // Vertex numbers run on through the whole file and do not restart at an "o" line: after 4
        // vertices the offset is 5, the number of the next vertex.
        offset += result.VertexCount();
    }
}

}  // namespace orvanel_cli
