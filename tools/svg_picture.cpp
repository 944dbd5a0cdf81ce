#include "svg_picture.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "orvanel.h"

namespace orvanel_cli {
namespace {

constexpr double kPixels = 800;        // the picture's longer side
constexpr double kMargin = 0.05;       // of the longer side, on each side: room for the strokes
constexpr int kDecimals = 3;           // 1/1000 pixel: exact enough to zoom in a long way
constexpr double kContourStroke = 1.5;  // pixels, where contours are sparse
constexpr double kTriangleStroke = 0.6;
constexpr double kThinnest = 0.1;  // thinner strokes vanish in anti-aliasing
constexpr double kFaintest = 0.4;  // contour opacity where even kThinnest is too much ink
// Share of the inside that strokes may cover: beyond it the stroke width
// goes down, so dense contours (a map, a grid of tiny squares) do not
// paint the picture solid.
constexpr double kContourInk = 0.35;
constexpr double kTriangleInk = 0.15;
// Points per <path> element: XML readers limit the length of one attribute
// (libxml2, under rsvg-convert, to 10 MB), and a point takes up to about 16
// characters.
constexpr std::size_t kPathPoints = 50000;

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

// Maps input coordinates to the picture's pixels.
struct View {
    double minX = 0, minY = 0, maxY = 0, scale = 1, margin = 0;
    double width = 1, height = 1;  // pixels
    bool yDown = false;

    double X(double x) const { return (x - minX) * scale + margin; }
    double Y(double y) const { return (yDown ? y - minY : maxY - y) * scale + margin; }
};

View FitView(const ContourSet& input, const std::vector<Triangulation>& results, bool yDown) {
    Bounds bounds;
    for (const Feature& feature : input.features) {
        for (const Ring& ring : feature.rings) {
            for (std::size_t i = 0; i + 1 < ring.size(); i += 2) bounds.Add(ring[i], ring[i + 1]);
        }
    }
    // Output vertices lie within the input's bounds; taking them in as well
    // keeps the picture whole even if one did not.
    for (const Triangulation& result : results) {
        for (std::size_t i = 0; i + 1 < result.vertices.size(); i += 2) {
            bounds.Add(result.vertices[i], result.vertices[i + 1]);
        }
    }
    const double w = bounds.maxX - bounds.minX;
    const double h = bounds.maxY - bounds.minY;
    // A single point or an empty input still gets a visible square.
    double size = std::max(w, h);
    if (!(size > 0)) size = 1;
    View view;
    view.minX = bounds.minX;
    view.minY = bounds.minY;
    view.maxY = bounds.maxY;
    view.yDown = yDown;
    const double inner = kPixels * (1 - 2 * kMargin);
    view.scale = inner / size;
    view.margin = kPixels * kMargin;
    view.width = std::max(w, 0.0) * view.scale + 2 * view.margin;
    view.height = std::max(h, 0.0) * view.scale + 2 * view.margin;
    return view;
}

// Fixed-point with up to kDecimals decimals, trailing zeros dropped.
void Number(std::string& out, double value) {
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                              kDecimals).ptr;
    char* point = std::find(buffer, end, '.');
    if (point != end) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out += '0';  // -0.0001 rounds to "-0"
        return;
    }
    out.append(buffer, end);
}

std::string Number(double value) {
    std::string text;
    Number(text, value);
    return text;
}

void Point(std::string& out, const View& view, double x, double y) {
    Number(out, view.X(x));
    out += ',';
    Number(out, view.Y(y));
}

// Stroke attributes for `length` pixels of line in `colour` that keep its
// ink within `ink` of `area` pixels: a thinner line, down to kThinnest.
// Denser lines (the spikes of a star with 10^5 points, the triangles of a
// fine mesh) would paint the picture solid: contours are then drawn
// fainter, down to kFaintest (where the lines of one path overlap, its
// stroke is painted once, so a mass of them shows as a tint), and triangle
// outlines not at all (each triangle is an element of its own, so faint
// outlines would still add up to a solid colour; the fill shows the inside).
std::string Stroke(const char* colour, double length, double area, double ink, double widest,
                   bool fade) {
    const double wanted = length > 0 ? ink * area / length : widest;
    if (wanted < kThinnest && !fade) return "stroke=\"none\"";
    const double width = std::round(std::clamp(wanted, kThinnest, widest) * 100) / 100;
    std::string text = std::string("stroke=\"") + colour + "\" stroke-width=\"" + Number(width) + "px\"";
    if (wanted < kThinnest) {
        text += " stroke-opacity=\"" + Number(std::max(wanted / kThinnest, kFaintest)) + "\"";
    }
    return text;
}

std::string Grouped(std::size_t n) {
    std::string digits = std::to_string(n), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// Writes rings as <path> elements of up to kPathPoints points each, every
// ring a closed subpath, a longer ring split into open pieces that meet.
class ContourPaths {
public:
    ContourPaths(std::ostream& out, const View& view) : out_(out), view_(view) {}

    void Add(const Ring& ring) {
        const std::size_t n = ring.size() / 2;
        if (n == 0) return;
        if (n <= kPathPoints) {
            if (points_ + n > kPathPoints) Flush();
            // A one-point ring is a zero-length subpath: its round cap
            // draws a dot.
            Move(ring, 0);
            for (std::size_t i = 1; i < n; ++i) Line(ring, i);
            d_ += " Z";
            return;
        }
        Flush();
        Move(ring, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            if (points_ == kPathPoints) {
                Flush();
                Move(ring, i - 1);
            }
            Line(ring, i % n);
        }
    }

    void Flush() {
        if (!d_.empty()) out_ << "<path d=\"" << d_ << "\"/>\n";
        d_.clear();
        points_ = 0;
    }

private:
    void Move(const Ring& ring, std::size_t i) {
        d_ += d_.empty() ? "M" : " M";
        Point(d_, view_, ring[2 * i], ring[2 * i + 1]);
        ++points_;
    }
    void Line(const Ring& ring, std::size_t i) {
        d_ += ' ';
        Point(d_, view_, ring[2 * i], ring[2 * i + 1]);
        ++points_;
    }

    std::ostream& out_;
    const View& view_;
    std::string d_;
    std::size_t points_ = 0;
};

}  // namespace

void WriteSvg(std::ostream& out, const ContourSet& input, const std::vector<Triangulation>& results,
              const PictureOptions& options) {
    const View view = FitView(input, results, options.yDown);
    std::size_t triangleCount = 0, vertexCount = 0;
    double triangleEdges = 0;
    for (const Triangulation& result : results) {
        triangleCount += result.TriangleCount();
        vertexCount += result.VertexCount();
    }
    const bool drawTriangles = triangleCount <= options.maxTriangles;
    if (drawTriangles) {
        for (const Triangulation& result : results) {
            const auto& xy = result.vertices;
            for (std::size_t t = 0; t < result.triangles.size(); t += 3) {
                for (int c = 0; c < 3; ++c) {
                    const std::size_t a = 2 * result.triangles[t + c];
                    const std::size_t b = 2 * result.triangles[t + (c + 1) % 3];
                    triangleEdges += std::hypot(double(xy[b]) - xy[a], double(xy[b + 1]) - xy[a + 1]);
                }
            }
        }
        triangleEdges *= view.scale / 2;  // inner edges are drawn twice
    }
    double contourLength = 0;
    for (const Feature& feature : input.features) {
        for (const Ring& ring : feature.rings) {
            const std::size_t n = ring.size();
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const std::size_t j = (i + 2) % n;
                contourLength += std::hypot(double(ring[j]) - ring[i], double(ring[j + 1]) - ring[i + 1]);
            }
        }
    }
    contourLength *= view.scale;
    // Ink is measured against the inside (what the fill shows), so that a
    // small shape in a wide view, like a country and its far-off islands,
    // is not painted over either.
    double area = 0;
    for (const Triangulation& result : results) area += InsideArea(result);
    area *= view.scale * view.scale;
    if (!(area > 0)) area = view.width * view.height;
    const std::string contourStroke =
        Stroke("#c0392b", contourLength, area, kContourInk, kContourStroke, true);
    const std::string triangleStroke =
        Stroke("#5b8db8", triangleEdges, area, kTriangleInk, kTriangleStroke, false);

    const std::string width = Number(view.width), height = Number(view.height);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << width
        << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n";
    out << "<title>" << input.contourCount << " contours, " << input.pointCount << " points; "
        << vertexCount << " vertices, " << triangleCount << " triangles</title>\n";
    // Strokes keep their width in pixels however the picture is scaled
    // (vector-effect is not inherited, hence a rule for the elements).
    out << "<style>polygon, path { vector-effect: non-scaling-stroke; }</style>\n";
    out << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"white\"/>\n";

    std::string line;
    if (drawTriangles) {
        out << "<g id=\"triangles\" fill=\"#cfe2f3\" " << triangleStroke
            << " stroke-linejoin=\"round\">\n";
        for (const Triangulation& result : results) {
            for (std::size_t t = 0; t < result.triangles.size(); t += 3) {
                line = "<polygon points=\"";
                for (int c = 0; c < 3; ++c) {
                    const std::size_t v = 2 * result.triangles[t + c];
                    if (c > 0) line += ' ';
                    Point(line, view, result.vertices[v], result.vertices[v + 1]);
                }
                line += "\"/>\n";
                out << line;
            }
        }
        out << "</g>\n";
    }

    // The contours with the SVG fill-rule of the tessellation's rule (drawn
    // unfilled); positive and negative have none in SVG.
    const char* svgFillRule = options.fillRule == ORVANEL_FILL_ODD       ? "evenodd"
                              : options.fillRule == ORVANEL_FILL_NONZERO ? "nonzero"
                                                                         : nullptr;
    if (!svgFillRule) {
        out << "<!-- fill rule " << (options.fillRule == ORVANEL_FILL_POSITIVE ? "positive" : "negative")
            << ": winding numbers " << (options.fillRule == ORVANEL_FILL_POSITIVE ? "above" : "below")
            << " 0 are inside; SVG has no such fill-rule -->\n";
    }
    out << "<g id=\"contours\" fill=\"none\"";
    if (svgFillRule) out << " fill-rule=\"" << svgFillRule << "\"";
    out << " " << contourStroke << " stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
    ContourPaths paths(out, view);
    for (const Feature& feature : input.features) {
        for (const Ring& ring : feature.rings) paths.Add(ring);
    }
    paths.Flush();
    out << "</g>\n";

    if (!drawTriangles) {
        out << "<text x=\"" << Number(view.margin / 4) << "\" y=\"" << Number(view.margin / 2)
            << "\" font-family=\"sans-serif\" font-size=\"12px\" fill=\"#333333\">"
            << Grouped(triangleCount) << " triangles, more than " << Grouped(options.maxTriangles)
            << ": only the contours are drawn"
            << "</text>\n";
    }
    out << "</svg>\n";
}

#ifndef _WIN32

bool HaveRsvgConvert() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        if (::access((dir + "/rsvg-convert").c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

void RenderPng(const std::string& svg, const std::string& png) {
    // A file name starting with '-' would read as an option.
    const std::string input = svg.rfind('-', 0) == 0 ? "./" + svg : svg;
    const char* argv[] = {"rsvg-convert", "-o", png.c_str(), input.c_str(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr,
                                     const_cast<char* const*>(argv), environ);
    if (error != 0) {
        throw std::runtime_error("cannot run rsvg-convert (Debian package librsvg2-bin)");
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost track of rsvg-convert");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(png + ": rsvg-convert failed to render " + svg);
    }
}

#else

bool HaveRsvgConvert() { return false; }

void RenderPng(const std::string&, const std::string&) {
    throw std::runtime_error("--png is not available on Windows");
}

#endif

}  // namespace orvanel_cli
