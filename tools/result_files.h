// Writing tessellation results for the orvanel command-line tool.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "contour_file.h"

namespace orvanel_cli {

// A copy of the tessellator's output arrays.
struct Triangulation {
    std::vector<float> vertices;     // x, y per vertex
    std::vector<std::int32_t> triangles;  // 3 vertex indices per triangle

    std::size_t VertexCount() const { return vertices.size() / 2; }
    std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// Shortest decimal with 9 significant digits: enough for every float to
// convert back to the same value, through float or double parsing alike.
std::string FormatFloat(float value);

// {"ok": true, "vertices": [[x, y], ...], "triangles": [[i, j, k], ...]}
void WriteResultJson(std::ostream& out, const Triangulation& result);

// {"ok": false, "error": "..."}
void WriteFailureJson(std::ostream& out, const std::string& message);

// An SVG picture: triangles filled in a light colour with thin outlines,
// the input contours stroked on top, y pointing up, the view fitted to the
// bounds of the input with a margin.
void WriteSvg(std::ostream& out, const ContourSet& input, const Triangulation& result);

}  // namespace orvanel_cli
