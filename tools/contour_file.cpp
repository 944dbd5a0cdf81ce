#include "contour_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace orvanel_cli {
namespace {

using nlohmann::json;

const char* KindOf(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "a number";
    }
}

std::string Where(const std::string& name, std::size_t ring, std::size_t point) {
    std::ostringstream out;
    out << name << ": ring " << ring << ", point " << point;
    return out.str();
}

float ToCoordinate(const json& value, const std::string& where, const char* axis) {
    if (!value.is_number()) {
        throw InputError(where + ": " + axis + " is " + KindOf(value) + ", expected a number");
    }
    const double d = value.get<double>();
    // Rounding a double beyond the float range is undefined; such values
    // could never reach the tessellator as finite floats anyway.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, d).ptr;
        throw InputError(where + ": " + axis + " = " + std::string(text, end) +
                         " is outside the range of 32-bit floats");
    }
    return static_cast<float>(d);
}

}  // namespace

ContourSet ParseContours(const std::string& text, const std::string& name) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw InputError(name + ": invalid JSON: " + e.what());
    }

    const json* rings = &doc;
    if (doc.is_object()) {
        const auto found = doc.find("rings");
        if (found == doc.end()) {
            throw InputError(name + ": expected a list of rings, or an object with a \"rings\" member");
        }
        rings = &*found;
    }
    if (!rings->is_array()) {
        throw InputError(name + ": expected a list of rings, found " + KindOf(*rings));
    }

    ContourSet result;
    result.rings.reserve(rings->size());
    for (std::size_t r = 0; r < rings->size(); ++r) {
        const json& ring = (*rings)[r];
        if (!ring.is_array()) {
            std::ostringstream out;
            out << name << ": ring " << r << " is " << KindOf(ring) << ", expected a list of [x, y] points";
            throw InputError(out.str());
        }
        // AddContour takes a 32-bit count of points.
        if (ring.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            std::ostringstream out;
            out << name << ": ring " << r << " has more points than the tessellator accepts";
            throw InputError(out.str());
        }
        Ring xy;
        xy.reserve(2 * ring.size());
        for (std::size_t p = 0; p < ring.size(); ++p) {
            const json& point = ring[p];
            const std::string where = Where(name, r, p);
            if (!point.is_array() || point.size() != 2) {
                std::string found = KindOf(point);
                if (point.is_array()) {
                    found = "a list of " + std::to_string(point.size()) +
                            (point.size() == 1 ? " value" : " values");
                }
                throw InputError(where + " is " + found + ", expected [x, y]");
            }
            xy.push_back(ToCoordinate(point[0], where, "x"));
            xy.push_back(ToCoordinate(point[1], where, "y"));
        }
        result.pointCount += ring.size();
        result.rings.push_back(std::move(xy));
    }
    return result;
}

ContourSet ReadContourFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw InputError(path + ": is a directory, expected a JSON file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path + ": cannot open file");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw InputError(path + ": read error");
    }
    return ParseContours(text.str(), path);
}

}  // namespace orvanel_cli
