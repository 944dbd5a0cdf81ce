// Differential driver: runs a fixed, seeded stream of tessellation cases
// through the C interface of one shared library (loaded with dlopen) and
// writes everything a caller can observe of each pass, so that two builds can
// be compared byte for byte. Built and run by tools/diffcheck.sh.
//
//   diffcheck_driver LIBRARY DATA_DIR CASES SEED RAW_OUT [RULES] > SUMMARY
//
// With RULES 1 (both builds must have SetFillRule) every third random case
// runs once more under the nonzero, positive or negative rule in turn.
//
// RAW_OUT receives, per case: the result byte, both counts, and (after a
// successful pass) the vertex and element arrays as raw bytes. SUMMARY has
// one line per case (number, kind, result, counts, FNV-1a hash of the raw
// record), which names the first case that differs.
//
// Cases reuse a few handles in turn and release and re-acquire them now and
// then, so that recycled tessellators run passes of mixed sizes one after the
// other, as a host would.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Contour = std::vector<float>;  // x0, y0, x1, y1, ...
using Input = std::vector<Contour>;

struct Api {
  int32_t (*getTesselator)();
  void (*releaseTesselator)(int32_t);
  void (*addContour)(int32_t, const float*, int32_t);
  uint8_t (*tesselate)(int32_t);
  const float* (*getVertices)(int32_t);
  int32_t (*getVertexCount)(int32_t);
  const int32_t* (*getElements)(int32_t);
  int32_t (*getElementCount)(int32_t);
  void (*setFillRule)(int32_t, int32_t);  // null unless fill rules are compared
};

template <typename F>
void Bind(void* lib, const char* name, F& out) {
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    std::fprintf(stderr, "diffcheck: %s not found\n", name);
    std::exit(2);
  }
  out = reinterpret_cast<F>(sym);
}

// splitmix64: small, seedable, the same stream on every platform.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
};

constexpr double Pi = 3.14159265358979323846;

// Points on a small integer grid: crossings, collinear runs and repeated
// points are common.
Contour GridPolygon(Rng& rng, int n, int side) {
  Contour c;
  for (int k = 0; k < n; ++k) {
    c.push_back(static_cast<float>(rng.Int(0, side)));
    c.push_back(static_cast<float>(rng.Int(0, side)));
  }
  return c;
}

Contour FloatPolygon(Rng& rng, int n) {
  Contour c;
  for (int k = 0; k < n; ++k) {
    c.push_back(static_cast<float>(rng.Range(-1, 1)));
    c.push_back(static_cast<float>(rng.Range(-1, 1)));
  }
  return c;
}

Contour Star(Rng& rng, int n, double cx, double cy) {
  Contour c;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * Pi * (k + rng.Unit() * 0.9) / n;
    const double r = rng.Range(0.1, 1.0);
    c.push_back(static_cast<float>(cx + r * std::cos(a)));
    c.push_back(static_cast<float>(cy + r * std::sin(a)));
  }
  return c;
}

Contour Circle(int n, double cx, double cy, double r, bool clockwise) {
  Contour c;
  for (int k = 0; k < n; ++k) {
    const double a = (clockwise ? -2 : 2) * Pi * k / n;
    c.push_back(static_cast<float>(cx + r * std::cos(a)));
    c.push_back(static_cast<float>(cy + r * std::sin(a)));
  }
  return c;
}

Contour Box(double x0, double y0, double x1, double y1) {
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y0),
          static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x0), static_cast<float>(y1)};
}

Input Holes(Rng& rng) {
  Input in{Box(0, 0, 100, 100)};
  const int holes = rng.Int(1, 40);
  for (int k = 0; k < holes; ++k) {
    const double x = rng.Int(1, 90), y = rng.Int(1, 90), w = rng.Int(1, 9), h = rng.Int(1, 9);
    if (rng.Int(0, 2) == 0) {
      in.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y),
                    static_cast<float>(x), static_cast<float>(y + h)});
    } else {
      in.push_back(Box(x, y, x + w, y + h));
    }
  }
  return in;
}

// A polygon whose sides carry extra points, some repeated, some exactly on
// the side: collinear runs and zero-length edges.
Contour CollinearRuns(Rng& rng) {
  const double corners[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  Contour c;
  for (int s = 0; s < 4; ++s) {
    const double* a = corners[s];
    const double* b = corners[(s + 1) % 4];
    const int extra = rng.Int(0, 12);
    std::vector<double> ts{0};
    for (int k = 0; k < extra; ++k) ts.push_back(rng.Int(0, 16) / 16.0);
    std::sort(ts.begin(), ts.end());
    if (rng.Int(0, 3) == 0) std::reverse(ts.begin() + 1, ts.end());  // back-tracking run
    for (double t : ts) {
      c.push_back(static_cast<float>(a[0] + t * (b[0] - a[0])));
      c.push_back(static_cast<float>(a[1] + t * (b[1] - a[1])));
    }
  }
  return c;
}

Input Degenerate(Rng& rng) {
  Input in;
  const int parts = rng.Int(1, 5);
  for (int p = 0; p < parts; ++p) {
    switch (rng.Int(0, 4)) {
      case 0: in.push_back({}); break;
      case 1: in.push_back({static_cast<float>(rng.Int(0, 4)), static_cast<float>(rng.Int(0, 4))}); break;
      case 2: in.push_back(GridPolygon(rng, 2, 4)); break;
      case 3: {  // all on one line
        Contour c;
        const int n = rng.Int(3, 10);
        const bool vertical = rng.Int(0, 1) == 1;
        for (int k = 0; k < n; ++k) {
          const float t = static_cast<float>(rng.Int(0, 6));
          c.push_back(vertical ? 1.0f : t);
          c.push_back(vertical ? t : 1.0f);
        }
        in.push_back(c);
        break;
      }
      default: {  // one point repeated, then a triangle
        Contour c;
        for (int k = 0; k < rng.Int(1, 4); ++k) c.insert(c.end(), {2.0f, 2.0f});
        c.insert(c.end(), {5.0f, 2.0f, 2.0f, 5.0f});
        in.push_back(c);
      }
    }
  }
  return in;
}

// Multiplies every coordinate by 2^e and adds an offset; now and then puts in
// a value the library must refuse (not finite, or beyond its range).
Input Scaled(Rng& rng, Input in) {
  const double scale = std::ldexp(1.0, rng.Int(-60, 60));
  const double ox = rng.Int(0, 3) == 0 ? rng.Range(-1e6, 1e6) : 0;
  const double oy = rng.Int(0, 3) == 0 ? rng.Range(-1e6, 1e6) : 0;
  for (Contour& c : in) {
    for (std::size_t k = 0; k < c.size(); k += 2) {
      c[k] = static_cast<float>(c[k] * scale + ox);
      c[k + 1] = static_cast<float>(c[k + 1] * scale + oy);
    }
  }
  if (rng.Int(0, 19) == 0 && !in.empty() && !in[0].empty()) {
    const float bad[] = {NAN, INFINITY, -INFINITY, 3e18f, -2e18f};
    in[0][0] = bad[rng.Int(0, 4)];
  }
  return in;
}

// One contour repeated many times, where coincident vertices merge and face
// rings hold every copy: a polygon with crossings (grid or float points), a
// star or a regular polygon, as exact copies, reversed copies, copies that
// start at another point, copies with some points dropped or moved (which
// overlap the others only in part), or copies shifted by a grid step.
Input Copies(Rng& rng, std::string& kind) {
  Contour base;
  switch (rng.Int(0, 3)) {
    case 0: kind = "copies-grid"; base = GridPolygon(rng, rng.Int(3, 40), rng.Int(3, 12)); break;
    case 1: kind = "copies-float"; base = FloatPolygon(rng, rng.Int(3, 40)); break;
    case 2: kind = "copies-star"; base = Star(rng, rng.Int(3, 120), 0, 0); break;
    default: kind = "copies-regular"; base = Circle(rng.Int(3, 100), 0, 0, 10, rng.Int(0, 1) == 1);
  }
  const std::size_t n = base.size() / 2;
  const int variants = rng.Int(0, 4);  // 0: exact and reversed copies only
  Input in;
  for (int k = rng.Int(2, 100); k > 0; --k) {
    Contour c;
    const int form = variants == 0 ? rng.Int(0, 1) : rng.Int(0, variants);
    const std::size_t start = form == 2 ? static_cast<std::size_t>(rng.Int(0, static_cast<int>(n) - 1)) : 0;
    const float shift = form == 4 ? static_cast<float>(rng.Int(-1, 1)) : 0.0f;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t i = form == 1 ? n - 1 - j : (start + j) % n;
      float x = base[2 * i] + shift;
      float y = base[2 * i + 1];
      if (form == 3 && rng.Int(0, 9) == 0) {
        if (rng.Int(0, 1) == 0) continue;  // dropped
        x += 0.5f;                         // moved
      }
      c.insert(c.end(), {x, y});
    }
    in.push_back(c);
  }
  return in;
}

// Long degenerate inputs, where faces and vertex rings grow long: points on
// one line in random order (with repeats), a contour running back and forth
// along one line, and many copies of one contour (Copies).
Input LongDegenerate(Rng& rng, int number, std::string& kind) {
  const float dx = static_cast<float>(rng.Int(0, 2));
  const float dy = dx == 0 ? 1.0f : static_cast<float>(rng.Int(-1, 1));
  switch (number % 3) {
    case 0: {
      kind = "line";
      Contour c;
      const int n = rng.Int(3, 1000);
      for (int k = 0; k < n; ++k) {
        const float t = static_cast<float>(rng.Int(0, n));
        c.push_back(dx * t);
        c.push_back(dy * t);
      }
      if (rng.Int(0, 2) == 0) c.insert(c.end(), {-1.0f, 7.0f});  // one point off the line
      return {c};
    }
    case 1: {
      kind = "back-and-forth";
      Contour c;
      const int n = rng.Int(3, 3000);
      const int span = rng.Int(1, std::max(1, n / rng.Int(1, 30)));
      int pos = 0;
      int dir = 1;
      int turn = rng.Int(1, span);
      for (int k = 0; k < n; ++k) {
        c.push_back(dx * static_cast<float>(pos));
        c.push_back(dy * static_cast<float>(pos));
        pos += dir;
        if (pos >= turn || pos <= 0) {
          dir = -dir;
          turn = rng.Int(1, span);
        }
      }
      return {c};
    }
    default:
      return Copies(rng, kind);
  }
}

// Inputs whose single-precision flips cycle: many points on one circle,
// two such circles, or integer 12-gons whose in-circle values are exact ties.
Input Cocircular(Rng& rng, std::string& kind) {
  const double radii[] = {1, 100, 1000};
  const double r = radii[rng.Int(0, 2)];
  const double cx = rng.Int(0, 1) == 0 ? 0 : rng.Int(-50, 50), cy = rng.Int(0, 1) == 0 ? 0 : rng.Int(-50, 50);
  switch (rng.Int(0, 2)) {
    case 0: kind = "cocircular-circle"; return {Circle(rng.Int(200, 3000), cx, cy, r, rng.Int(0, 1) == 1)};
    case 1:
      kind = "cocircular-annulus";
      return {Circle(rng.Int(300, 1500), cx, cy, r, false), Circle(rng.Int(100, 700), cx, cy, r / 2, true)};
    default: {
      kind = "cocircular-ties";
      const int corners[12][2] = {{5, 0},  {4, 3},   {3, 4},   {0, 5},  {-3, 4}, {-4, 3},
                                  {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
      Input in;
      const int copies = rng.Int(20, 400);
      for (int c = 0; c < copies; ++c) {
        Contour& ring = in.emplace_back();
        for (const auto& p : corners) {
          ring.push_back(static_cast<float>(p[0] + 20 * (c % 20)));
          ring.push_back(static_cast<float>(p[1] + 20 * (c / 20)));
        }
      }
      return in;
    }
  }
}

// Inputs whose sweep does much work per input point: one contour through
// random points, crossing itself about n^2/10 times (huge face rings and
// output), and a square with a grid of many square holes, some of them
// shifted onto their neighbours so that holes touch or overlap.
Input Heavy(Rng& rng, int number, std::string& kind) {
  if (number % 2 == 0) {
    kind = "tangle";
    return {rng.Int(0, 1) == 0 ? FloatPolygon(rng, rng.Int(100, 600)) : GridPolygon(rng, rng.Int(100, 400), 1000)};
  }
  kind = "hole-grid";
  const int k = rng.Int(5, 60);
  Input in{Box(0, 0, 3 * k, 3 * k)};
  const int shifted = rng.Int(0, 3) == 0 ? rng.Int(1, k) : 0;
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) {
      double x = 3 * i + 1, y = 3 * j + 1;
      if (shifted > 0 && rng.Int(0, k) < shifted) {
        x += rng.Int(0, 4) * 0.5;
        y += rng.Int(0, 4) * 0.5;
      }
      in.push_back(Box(x, y, x + rng.Int(1, 3), y + 1));
    }
  }
  return in;
}

// Inputs whose sweep line crosses many edges at once, where the search for
// an event's region has long lists to pass: random stars of 3,000 to 60,000
// corners (radii in [0.5, 1), or spiky ones in [0.001, 1), or snapped to a
// coarse grid so that many corners share u or v), and sets of thin,
// near-collinear triangles whose edges cross within rounding.
Input Crowded(Rng& rng, int number, std::string& kind) {
  switch (number % 3) {
    case 0:
    case 1: {
      const int n = rng.Int(3000, 60000);
      const bool spiky = number % 3 == 1;
      const double scale = std::ldexp(1.0, rng.Int(-20, 30));
      const double step = rng.Int(0, 2) == 0 ? std::ldexp(1.0, -rng.Int(6, 12)) : 0;  // grid snap, or none
      kind = spiky ? "star-spiky" : "star-large";
      if (step > 0) kind += "-snapped";
      Contour c;
      for (int k = 0; k < n; ++k) {
        const double a = 2 * Pi * k / n;
        const double r = spiky ? rng.Range(0.001, 1.0) : rng.Range(0.5, 1.0);
        double x = r * std::cos(a), y = r * std::sin(a);
        if (step > 0) {
          x = std::round(x / step) * step;
          y = std::round(y / step) * step;
        }
        c.push_back(static_cast<float>(scale * x));
        c.push_back(static_cast<float>(scale * y));
      }
      return {c};
    }
    default: {
      kind = "thin-triangles";
      Input in;
      const double slope = rng.Range(-1.5, 1.5);
      for (int k = rng.Int(2, 200); k > 0; --k) {
        const double x0 = rng.Range(-1, 1), x1 = rng.Range(-1, 1);
        const double t = rng.Range(0, 1), off = rng.Range(-1, 1) * std::ldexp(1.0, -rng.Int(18, 30));
        const double c0 = rng.Range(-0.05, 0.05);
        const double xm = x0 + t * (x1 - x0);
        in.push_back({static_cast<float>(x0), static_cast<float>(c0 + slope * x0), static_cast<float>(x1),
                      static_cast<float>(c0 + slope * x1), static_cast<float>(xm),
                      static_cast<float>(c0 + slope * xm + off)});
      }
      return in;
    }
  }
}

Input RandomCase(Rng& rng, int number, std::string& kind) {
  if (number >= 10 && number % 7 == 3) return LongDegenerate(rng, number / 7, kind);
  if (number >= 10 && number % 53 == 17) return Heavy(rng, number / 53, kind);
  if (number >= 10 && number % 29 == 11) return Crowded(rng, number / 29, kind);
  switch (number % 10) {
    case 0: kind = "grid"; return {GridPolygon(rng, rng.Int(3, 40), rng.Int(2, 10))};
    case 1: kind = "float"; return {FloatPolygon(rng, rng.Int(3, 200))};
    case 2: kind = "star"; return {Star(rng, rng.Int(3, 2000), 0, 0)};
    case 3: kind = "holes"; return Holes(rng);
    case 4: {
      kind = "contours";
      Input in;
      for (int k = rng.Int(1, 6); k > 0; --k) in.push_back(GridPolygon(rng, rng.Int(3, 30), 20));
      return in;
    }
    case 5: kind = "circle"; return {Circle(rng.Int(0, 9) == 0 ? rng.Int(3, 3000) : rng.Int(3, 300), rng.Range(-5, 5), rng.Range(-5, 5), rng.Range(0.5, 100), rng.Int(0, 1) == 1)};
    case 6: kind = "collinear"; return {CollinearRuns(rng)};
    case 7: kind = "degenerate"; return Degenerate(rng);
    case 8: {
      std::string inner;
      Input in = RandomCase(rng, rng.Int(0, 7), inner);
      kind = "scaled-" + inner;
      return Scaled(rng, in);
    }
    default:
      if (number % 50 == 19) return Cocircular(rng, kind);
      if (number % 500 == 9) {
        kind = "large";
        return {number % 1000 == 9 ? Star(rng, 10000, 0, 0) : GridPolygon(rng, 400, 1000)};
      }
      kind = "annulus";
      return {Circle(rng.Int(3, 300), 0, 0, 10, false), Circle(rng.Int(3, 300), rng.Range(-2, 2), 0, 5, rng.Int(0, 1) == 1)};
  }
}

Input FromJson(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json doc = nlohmann::json::parse(text.str());
  Input in;
  // Fixtures are a list of rings, or an object whose "rings" holds them.
  const nlohmann::json& rings = doc.is_object() ? doc.at("rings") : doc;
  for (const auto& ring : rings) {
    Contour& c = in.emplace_back();
    for (const auto& point : ring) {
      c.push_back(static_cast<float>(point.at(0).get<double>()));
      c.push_back(static_cast<float>(point.at(1).get<double>()));
    }
  }
  return in;
}

uint64_t Fnv(const std::vector<unsigned char>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

template <typename T>
void Put(std::vector<unsigned char>& out, const T* data, std::size_t count) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  out.insert(out.end(), p, p + count * sizeof(T));
}

struct Runner {
  Api api;
  std::FILE* raw;
  std::vector<int32_t> handles;
  int number = 0;
  bool timing = std::getenv("DIFFCHECK_TIMING") != nullptr;  // seconds per pass on stderr

  int32_t HandleFor() {
    // Every 37th case gives a handle back and takes one again (the registry
    // hands out the tessellator just released).
    const std::size_t slot = static_cast<std::size_t>(number) % handles.size();
    if (number % 37 == 36) {
      api.releaseTesselator(handles[slot]);
      handles[slot] = api.getTesselator();
    }
    return handles[slot];
  }

  void Record(const std::vector<unsigned char>& rec, const std::string& kind, int32_t handle, int result) {
    std::fwrite(rec.data(), 1, rec.size(), raw);
    std::printf("%d %s result=%d vertices=%d elements=%d hash=%016llx\n", number, kind.c_str(), result,
                api.getVertexCount(handle), api.getElementCount(handle), static_cast<unsigned long long>(Fnv(rec)));
  }

  // `rule`: an ORVANEL_FILL_* value; 0 (odd) is every handle's own.
  void Run(const Input& in, const std::string& kind, int32_t rule = 0) {
    const int32_t h = HandleFor();
    if (rule != 0) api.setFillRule(h, rule);
    for (const Contour& c : in) api.addContour(h, c.data(), static_cast<int32_t>(c.size() / 2));
    const auto start = std::chrono::steady_clock::now();
    const uint8_t result = api.tesselate(h);
    if (timing) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::fprintf(stderr, "%d %s %.6f\n", number, kind.c_str(), took.count());
    }
    const int32_t vertexCount = api.getVertexCount(h);
    const int32_t elementCount = api.getElementCount(h);
    std::vector<unsigned char> rec;
    Put(rec, &result, 1);
    Put(rec, &vertexCount, 1);
    Put(rec, &elementCount, 1);
    if (result != 0) {
      // After a failure the arrays may be missing or unwritten: only their
      // presence is compared.
      Put(rec, api.getVertices(h), static_cast<std::size_t>(vertexCount) * 2);
      Put(rec, api.getElements(h), static_cast<std::size_t>(elementCount) * 3);
    } else {
      const unsigned char present[2] = {api.getVertices(h) != nullptr, api.getElements(h) != nullptr};
      Put(rec, present, 2);
    }
    // Now and then a second pass with nothing added: it fails and drops the
    // arrays; what the getters then show is compared too.
    if (number % 11 == 5) {
      const uint8_t again = api.tesselate(h);
      const unsigned char after[3] = {again, api.getVertices(h) != nullptr, api.getElements(h) != nullptr};
      Put(rec, after, 3);
    }
    if (rule != 0) api.setFillRule(h, 0);  // the next case on this handle runs odd
    Record(rec, kind, h, result);
    ++number;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s LIBRARY DATA_DIR CASES SEED RAW_OUT [RULES]\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "diffcheck: %s\n", dlerror());
    return 2;
  }
  Runner run{};
  Bind(lib, "GetTesselator", run.api.getTesselator);
  Bind(lib, "ReleaseTesselator", run.api.releaseTesselator);
  Bind(lib, "AddContour", run.api.addContour);
  Bind(lib, "Tesselate", run.api.tesselate);
  Bind(lib, "GetVertices", run.api.getVertices);
  Bind(lib, "GetVertexCount", run.api.getVertexCount);
  Bind(lib, "GetElements", run.api.getElements);
  Bind(lib, "GetElementCount", run.api.getElementCount);
  const bool rules = argc == 7 && std::strcmp(argv[6], "1") == 0;
  if (rules) Bind(lib, "SetFillRule", run.api.setFillRule);
  run.raw = std::fopen(argv[5], "wb");
  if (run.raw == nullptr) {
    std::perror(argv[5]);
    return 2;
  }
  for (int k = 0; k < 4; ++k) run.handles.push_back(run.api.getTesselator());

  // Real inputs: every fixture as it stands, then scaled and moved.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2])) {
    if (entry.path().extension() == ".json" && entry.path().filename() != "expected.json") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  Rng rng{std::strtoull(argv[4], nullptr, 10)};
  for (const std::string& path : files) {
    Input in;
    try {
      in = FromJson(path);
    } catch (const std::exception&) {
      continue;  // not a contour file
    }
    const std::string name = std::filesystem::path(path).stem().string();
    run.Run(in, "fixture-" + name);
    std::size_t points = 0;
    for (const Contour& c : in) points += c.size() / 2;
    if (points > 5000) continue;  // scaled large fixtures add time, not cover
    for (int k = 0; k < 3; ++k) run.Run(Scaled(rng, in), "fixture-scaled-" + name);
  }

  const int cases = std::atoi(argv[3]);
  for (int k = 0; k < cases; ++k) {
    std::string kind;
    const Input in = RandomCase(rng, k, kind);
    run.Run(in, kind);
    if (rules && k % 3 == 2) {
      static const char* const names[] = {"nonzero", "positive", "negative"};
      const int32_t rule = 1 + (k / 3) % 3;  // ORVANEL_FILL_NONZERO, _POSITIVE, _NEGATIVE
      run.Run(in, kind + "-" + names[rule - 1], rule);
    }
  }
  for (int32_t h : run.handles) run.api.releaseTesselator(h);
  std::fclose(run.raw);
  return 0;
}
