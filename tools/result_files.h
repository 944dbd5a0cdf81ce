// Writing tessellation results for the orvanel command-line tool.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "contour_file.h"

namespace orvanel_cli {

// A copy of the tessellator's output arrays for one pass.
struct Triangulation {
    std::vector<float> vertices;          // x, y per vertex
    std::vector<std::int32_t> triangles;  // 3 vertex indices per triangle

    std::size_t VertexCount() const { return vertices.size() / 2; }
    std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// The area covered by the triangles, summed in double precision from the
// float vertices (each triangle counted positive, whichever way it turns).
double InsideArea(const Triangulation& result);

// The value to 9 significant digits, trailing zeros dropped (as %.9g):
// enough for every float to convert back to the same value, through float
// or double parsing alike.
std::string FormatFloat(float value);

// The passes are written in input order; results[i] belongs to
// input.features[i].

// {"ok": true, "vertices": [[x, y], ...], "triangles": [[i, j, k], ...],
//  "features": [{"source": s, "first_vertex": v, "vertex_count": n,
//                "first_triangle": t, "triangle_count": m}, ...]}:
// one mesh, the passes' vertices one after another and the triangles'
// indices counted from the start of the whole array.
void WriteResultJson(std::ostream& out, const ContourSet& input,
                     const std::vector<Triangulation>& results);

// {"ok": false, "error": "..."}
void WriteFailureJson(std::ostream& out, const std::string& message);

// A GeoJSON FeatureCollection with one Polygon feature per triangle, whose
// properties give the index of the input feature it came from.
void WriteResultGeoJson(std::ostream& out, const ContourSet& input,
                        const std::vector<Triangulation>& results);

// Wavefront OBJ: one object per pass ("o feature_S", S the input feature's
// index), vertices at z = 0, faces with 1-based indices into the whole file.
void WriteResultObj(std::ostream& out, const ContourSet& input,
                    const std::vector<Triangulation>& results);

}  // namespace orvanel_cli
