// Reading contour files for the orvanel command-line tool: JSON ring lists
// and GeoJSON.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanel_cli {

// One closed contour: x0, y0, x1, y1, ... as the tessellator takes it.
using Ring = std::vector<float>;

// The rings of one tessellation pass: a whole ring list, one GeoJSON
// feature (or bare geometry), or everything merged.
struct Feature {
    std::vector<Ring> rings;
    // Where each ring sits in a GeoJSON document, e.g.
    // "features[3].geometry.coordinates[1][0]"; a point's place appends
    // "[p]". Empty for a plain ring list, whose places are "ring r, point p".
    std::vector<std::string> ringPaths;
    std::size_t pointCount = 0;
    // Index of the feature in its FeatureCollection (0 for anything else).
    std::size_t sourceIndex = 0;
    // How messages name the feature, e.g. "features[3] (id \"04015\")";
    // empty when the input is one pass anyway (a ring list, a bare geometry,
    // or merged rings).
    std::string label;
};

struct ContourSet {
    std::vector<Feature> features;
    std::size_t contourCount = 0;
    std::size_t pointCount = 0;
    bool geojson = false;
    // Points given as [x, y, z]: the z value was dropped.
    std::size_t pointsWithZ = 0;
    // GeoJSON features or geometries without polygons (points, lines, a null
    // geometry): nothing to tessellate, so they are left out.
    std::size_t skippedGeometries = 0;
};

// Any problem with the input file; what() is a complete sentence for the user.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads `path` ("-" for standard input) holding one of:
// - a list of rings, each a list of [x, y] (or [x, y, z]) points, or an
//   object whose "rings" member is such a list (the layout of the result
//   files this tool writes): one feature, the rings taken as they stand;
// - GeoJSON: a Polygon, MultiPolygon or GeometryCollection, a Feature, or a
//   FeatureCollection (one feature per member with polygons). The closing
//   point that GeoJSON repeats at the end of each ring is dropped.
// Coordinates are rounded to 32-bit floats, as the tessellator sees them.
// Throws InputError naming the file and the place of a bad value.
ContourSet ReadContourFile(const std::string& path);

// Same, from text already in memory; `name` is used in messages.
ContourSet ParseContours(const std::string& text, const std::string& name);

// Where point `point` of ring `ring` sits in the input, for messages:
// "ring 2, point 5" or "features[3].geometry.coordinates[0][2][5]".
std::string PointPlace(const Feature& feature, std::size_t ring, std::size_t point);

// Moves all rings of all features into one feature, for a single pass.
void MergeFeatures(ContourSet& input);

}  // namespace orvanel_cli
