// Reading contour files for the orvanel command-line tool.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanel_cli {

// One closed contour: x0, y0, x1, y1, ... as the tessellator takes it.
using Ring = std::vector<float>;

struct ContourSet {
    std::vector<Ring> rings;
    std::size_t pointCount = 0;
};

// Any problem with the input file; what() is a complete sentence for the user.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a JSON file holding either a list of rings (each a list of [x, y]
// pairs of numbers) or an object whose "rings" member is such a list, the
// layout of the result files this tool writes. Coordinates are rounded to
// 32-bit floats, as the tessellator sees them. Throws InputError naming the
// file and, for a bad value, the ring and point it sits in.
ContourSet ReadContourFile(const std::string& path);

// Same, from text already in memory; `name` is used in messages.
ContourSet ParseContours(const std::string& text, const std::string& name);

}  // namespace orvanel_cli
