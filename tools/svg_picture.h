// Pictures of tessellation results for the orvanel tool: SVG, and PNG
// through rsvg-convert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "contour_file.h"
#include "result_files.h"

namespace orvanel_cli {

// Beyond this many triangles the picture shows only the contours and a note:
// each triangle is an element, and SVG readers slow down past a few hundred
// thousand (rsvg-convert refuses a million).
constexpr std::size_t kMaxDrawnTriangles = 200000;

// An SVG picture whose longer side is 800 pixels: the view box is the
// bounds of the input and the output with a 5% margin, in pixel units, y
// pointing up unless the options say otherwise. Triangles are filled in light blue with thin outlines, the
// contours stroked in red on top. Strokes are given in
// pixels and keep that width at any zoom (non-scaling-stroke), and thin out
// where lines are dense so that the fill stays visible.
struct PictureOptions {
    std::size_t maxTriangles = kMaxDrawnTriangles;  // more: contours only
    bool yDown = false;  // the input's y axis points down (screen or image coordinates)
    // The tessellation's ORVANEL_FILL_* rule: the contours carry the same
    // SVG fill-rule (evenodd for odd, nonzero), so that filling them shows
    // what the triangles cover. SVG has no positive or negative rule; the
    // picture then names the rule in a comment.
    int32_t fillRule = 0;
};

void WriteSvg(std::ostream& out, const ContourSet& input, const std::vector<Triangulation>& results,
              const PictureOptions& options);

// Whether rsvg-convert (Debian package librsvg2-bin) is on the PATH.
bool HaveRsvgConvert();

// Renders the SVG file `svg` to the PNG file `png` with rsvg-convert, run
// directly (no shell). Throws std::runtime_error when it cannot run or fails.
void RenderPng(const std::string& svg, const std::string& png);

}  // namespace orvanel_cli
