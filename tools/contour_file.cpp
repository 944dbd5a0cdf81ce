#include "contour_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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

// "path.key", or "key" at the top of the document.
std::string Join(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
}

std::string Indexed(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// Point `point` of the ring at `ringPlace`: its JSON path in GeoJSON
// ("...coordinates[0][2][5]"), "ring 2, point 5" in a ring list.
std::string PointIn(const std::string& ringPlace, bool geojson, std::size_t point) {
    return geojson ? Indexed(ringPlace, point) : ringPlace + ", point " + std::to_string(point);
}

// `where()` names the point in a message; it is only called on failure, so
// that reading a million points builds no strings.
template <typename Where>
float ToCoordinate(const json& value, const Where& where, const char* axis) {
    if (!value.is_number()) {
        throw InputError(where() + ": " + axis + " is " + KindOf(value) + ", expected a number");
    }
    const double d = value.get<double>();
    // Rounding a double beyond the float range is undefined; such values
    // could never reach the tessellator as finite floats anyway.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, d).ptr;
        throw InputError(where() + ": " + axis + " = " + std::string(text, end) +
                         " is outside the range of 32-bit floats");
    }
    return static_cast<float>(d);
}

// A GeometryCollection inside more than this many others is refused:
// GeoJSON advises against nesting them at all, and the bound keeps the
// reader's recursion (and the paths it builds for messages) small on a
// hostile file.
constexpr int kMaxCollectionDepth = 64;

// Reads the documents of both layouts into a ContourSet; `name` (the file)
// starts every message.
class Reader {
public:
    explicit Reader(std::string name) : name_(std::move(name)) {}

    ContourSet Read(const json& doc) {
        if (doc.is_object() && doc.contains("type") && !doc.contains("rings")) {
            ReadGeoJson(doc);
        } else {
            ReadRingList(doc);
        }
        for (const Feature& feature : result_.features) {
            result_.contourCount += feature.rings.size();
            result_.pointCount += feature.pointCount;
        }
        return std::move(result_);
    }

private:
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw InputError(name_ + ": " + where + (where.empty() ? "" : " ") + what);
    }

    // `place`: the ring's JSON path in GeoJSON, "ring r" in a ring list.
    Ring ReadRing(const json& ring, const std::string& place, bool geojson,
                  std::size_t& pointCount) {
        const auto pointPlace = [&](std::size_t p) { return PointIn(place, geojson, p); };
        if (!ring.is_array()) {
            Fail(place, std::string("is ") + KindOf(ring) + ", expected a list of [x, y] points");
        }
        // AddContour takes a 32-bit count of points.
        if (ring.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            Fail(place, "has more points than the tessellator accepts");
        }
        Ring xy;
        xy.reserve(2 * ring.size());
        for (std::size_t p = 0; p < ring.size(); ++p) {
            const json& point = ring[p];
            if (!point.is_array() || point.size() < 2 || point.size() > 3) {
                std::string found = KindOf(point);
                if (point.is_array()) {
                    found = "a list of " + std::to_string(point.size()) +
                            (point.size() == 1 ? " value" : " values");
                }
                Fail(pointPlace(p), "is " + found + ", expected [x, y] or [x, y, z]");
            }
            const auto where = [&] { return name_ + ": " + pointPlace(p); };
            xy.push_back(ToCoordinate(point[0], where, "x"));
            xy.push_back(ToCoordinate(point[1], where, "y"));
            if (point.size() == 3) {
                // Checked like x and y, so that a broken file is not
                // half-accepted, then dropped: the tessellator is planar.
                ToCoordinate(point[2], where, "z");
                ++result_.pointsWithZ;
            }
        }
        // GeoJSON repeats the first point at the end to close a ring; the
        // tessellator closes contours itself.
        const std::size_t n = xy.size();
        if (geojson && n >= 4 && xy[0] == xy[n - 2] && xy[1] == xy[n - 1]) {
            xy.resize(n - 2);
        }
        pointCount += xy.size() / 2;
        return xy;
    }

    void ReadRingList(const json& doc) {
        const json* rings = &doc;
        if (doc.is_object()) {
            const auto found = doc.find("rings");
            if (found == doc.end()) {
                Fail("", "expected a list of rings, an object with a \"rings\" member, or GeoJSON");
            }
            rings = &*found;
        }
        if (!rings->is_array()) {
            Fail("", std::string("expected a list of rings, found ") + KindOf(*rings));
        }
        Feature feature;
        feature.rings.reserve(rings->size());
        for (std::size_t r = 0; r < rings->size(); ++r) {
            feature.rings.push_back(
                ReadRing((*rings)[r], "ring " + std::to_string(r), false, feature.pointCount));
        }
        result_.features.push_back(std::move(feature));
    }

    // The member `key` of an object, or a failure naming `path`.
    const json& Member(const json& object, const char* key, const std::string& path) const {
        const auto found = object.find(key);
        if (found == object.end()) Fail(path, std::string("has no \"") + key + "\" member");
        return *found;
    }

    const json& List(const json& object, const char* key, const std::string& path) const {
        const json& value = Member(object, key, path);
        if (!value.is_array()) {
            Fail(Join(path, key), std::string("is ") + KindOf(value) + ", expected a list");
        }
        return value;
    }

    std::string TypeOf(const json& object, const std::string& path) const {
        if (!object.is_object()) {
            Fail(path, std::string("is ") + KindOf(object) + ", expected a GeoJSON object");
        }
        const json& type = Member(object, "type", path);
        if (!type.is_string()) Fail(Join(path, "type"), std::string("is ") + KindOf(type) + ", expected a string");
        return type.get<std::string>();
    }

    void ReadPolygon(const json& coordinates, const std::string& path, Feature& feature) {
        for (std::size_t r = 0; r < coordinates.size(); ++r) {
            const std::string place = Indexed(path, r);
            feature.rings.push_back(ReadRing(coordinates[r], place, true, feature.pointCount));
            feature.ringPaths.push_back(place);
        }
    }

    // Adds the rings of a geometry to `feature`; returns false for a
    // geometry without polygons (points and lines). `depth`: the
    // GeometryCollections it sits in.
    bool ReadGeometry(const json& geometry, const std::string& path, Feature& feature, int depth = 0) {
        const std::string type = TypeOf(geometry, path);
        if (type == "Polygon") {
            ReadPolygon(List(geometry, "coordinates", path), Join(path, "coordinates"), feature);
            return true;
        }
        if (type == "MultiPolygon") {
            const std::string base = Join(path, "coordinates");
            const json& polygons = List(geometry, "coordinates", path);
            for (std::size_t p = 0; p < polygons.size(); ++p) {
                const std::string place = Indexed(base, p);
                if (!polygons[p].is_array()) {
                    Fail(place, std::string("is ") + KindOf(polygons[p]) + ", expected a list of rings");
                }
                ReadPolygon(polygons[p], place, feature);
            }
            return true;
        }
        if (type == "GeometryCollection") {
            if (depth == kMaxCollectionDepth) {
                Fail(path, "is a GeometryCollection inside " + std::to_string(depth) +
                               " others, more than the tool reads");
            }
            const json& members = List(geometry, "geometries", path);
            bool any = false;
            for (std::size_t g = 0; g < members.size(); ++g) {
                if (ReadGeometry(members[g], Indexed(Join(path, "geometries"), g), feature, depth + 1)) {
                    any = true;
                } else {
                    ++result_.skippedGeometries;
                }
            }
            return any;
        }
        if (type == "Point" || type == "MultiPoint" || type == "LineString" ||
            type == "MultiLineString") {
            return false;
        }
        // Quoted as JSON: control characters from the file reach the
        // terminal escaped.
        Fail(Join(path, "type"), "is " + json(type).dump() + ", not a GeoJSON geometry type");
    }

    // How messages name a feature of a collection: its place, and its id
    // or name when it has one.
    static std::string FeatureLabel(const json& feature, const std::string& path) {
        std::string label = path;
        const auto id = feature.find("id");
        if (id != feature.end() && (id->is_string() || id->is_number())) {
            return label + " (id " + id->dump() + ")";
        }
        const auto properties = feature.find("properties");
        if (properties != feature.end() && properties->is_object()) {
            const auto name = properties->find("name");
            if (name != properties->end() && name->is_string()) {
                return label + " (name " + name->dump() + ")";
            }
        }
        return label;
    }

    // A Feature's geometry; false when it has none with polygons.
    bool ReadFeature(const json& object, const std::string& path, Feature& feature) {
        const json& geometry = Member(object, "geometry", path);
        if (geometry.is_null()) return false;
        return ReadGeometry(geometry, Join(path, "geometry"), feature);
    }

    void ReadGeoJson(const json& doc) {
        result_.geojson = true;
        const std::string type = TypeOf(doc, "");
        if (type == "FeatureCollection") {
            const json& members = List(doc, "features", "");
            for (std::size_t f = 0; f < members.size(); ++f) {
                const std::string path = Indexed("features", f);
                if (TypeOf(members[f], path) != "Feature") {
                    Fail(Join(path, "type"), "is not \"Feature\"");
                }
                Feature feature;
                feature.sourceIndex = f;
                feature.label = FeatureLabel(members[f], path);
                if (ReadFeature(members[f], path, feature)) {
                    result_.features.push_back(std::move(feature));
                } else {
                    ++result_.skippedGeometries;
                }
            }
        } else {
            Feature feature;
            const bool any = type == "Feature" ? ReadFeature(doc, "", feature)
                                               : ReadGeometry(doc, "", feature);
            if (any) {
                result_.features.push_back(std::move(feature));
            } else {
                ++result_.skippedGeometries;
            }
        }
        if (result_.features.empty()) Fail("", "has no polygons to tessellate");
    }

    std::string name_;
    ContourSet result_;
};

}  // namespace

ContourSet ParseContours(const std::string& text, const std::string& name) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw InputError(name + ": invalid JSON: " + e.what());
    }
    return Reader(name).Read(doc);
}

ContourSet ReadContourFile(const std::string& path) {
    if (path == "-") {
        std::string text(std::istreambuf_iterator<char>(std::cin), {});
        if (std::cin.bad()) throw InputError("standard input: read error");
        return ParseContours(text, "standard input");
    }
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

std::string PointPlace(const Feature& feature, std::size_t ring, std::size_t point) {
    if (ring < feature.ringPaths.size()) return PointIn(feature.ringPaths[ring], true, point);
    return PointIn("ring " + std::to_string(ring), false, point);
}

void MergeFeatures(ContourSet& input) {
    Feature merged;
    for (Feature& feature : input.features) {
        const bool withPaths = !feature.ringPaths.empty();
        for (std::size_t r = 0; r < feature.rings.size(); ++r) {
            merged.rings.push_back(std::move(feature.rings[r]));
            if (withPaths) merged.ringPaths.push_back(std::move(feature.ringPaths[r]));
        }
        merged.pointCount += feature.pointCount;
    }
    input.features.clear();
    input.features.push_back(std::move(merged));
}

}  // namespace orvanel_cli
