// Times one input through CGAL's constrained Delaunay triangulation, the
// usual choice for robust polygon triangulation: per pass, every point and
// every ring edge as a constraint (crossing constraints are split at their
// intersections, whose coordinates are rounded), then the faces inside by the
// odd winding rule marked by a walk across the constraints from the outside.
// The peak of the bytes it holds through operator new during one untimed run
// is reported as well, over the points of the largest pass. Prints one line of JSON; see timing.h for the protocol.
//
//     orvanel_cgal_bench INPUT.ovb [--min-time S] [--max-reps N]
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "input_file.h"
#include "timing.h"

using namespace orvanel::bench;

namespace {

long long g_liveBytes = 0;  // bytes held through operator new
long long g_peakBytes = 0;

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  g_liveBytes += static_cast<long long>(malloc_usable_size(p));
  if (g_liveBytes > g_peakBytes) g_peakBytes = g_liveBytes;
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_liveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_2<Kernel>;
using FaceBase = CGAL::Triangulation_face_base_with_info_2<int, Kernel, CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// Marks each face with the number of constraints crossed to reach it from the
// infinite face (odd: inside) and returns the number of inside faces.
long long MarkInside(Cdt& cdt) {
  for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info() = -1;
  std::deque<std::pair<Cdt::Face_handle, int>> border{{cdt.infinite_face(), 0}};
  long long inside = 0;
  while (!border.empty()) {
    auto [start, level] = border.front();
    border.pop_front();
    if (start->info() != -1) continue;
    std::vector<Cdt::Face_handle> stack{start};
    start->info() = level;
    while (!stack.empty()) {
      Cdt::Face_handle f = stack.back();
      stack.pop_back();
      if (level % 2 == 1 && !cdt.is_infinite(f)) ++inside;
      for (int i = 0; i < 3; ++i) {
        Cdt::Face_handle n = f->neighbor(i);
        if (n->info() != -1) continue;
        if (cdt.is_constrained({f, i})) {
          border.push_back({n, level + 1});
        } else {
          n->info() = level;
          stack.push_back(n);
        }
      }
    }
  }
  return inside;
}

long long Triangulate(const Pass& pass, std::vector<Kernel::Point_2>& points,
                      std::vector<std::pair<size_t, size_t>>& edges) {
  points.clear();
  edges.clear();
  for (const auto& ring : pass.rings) {
    const size_t first = points.size(), n = ring.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      points.emplace_back(ring[2 * i], ring[2 * i + 1]);
      edges.emplace_back(first + i, first + (i + 1) % n);
    }
  }
  Cdt cdt;
  cdt.insert_constraints(points.begin(), points.end(), edges.begin(), edges.end());
  return MarkInside(cdt);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INPUT.ovb [--min-time S] [--max-reps N]\n", argv[0]);
    return 2;
  }
  Input input;
  if (!ReadInput(argv[1], input)) return 1;
  const TimingOptions options = ParseTimingOptions(argc, argv, 2);
  std::vector<Kernel::Point_2> points;
  std::vector<std::pair<size_t, size_t>> edges;
  long long triangles = 0;
  long long peak = 0, largestPass = 0;
  for (const Pass& pass : input.passes) {  // the untimed run for the memory figure
    const long long before = g_liveBytes;
    g_peakBytes = before;
    triangles += Triangulate(pass, points, edges);
    peak = std::max(peak, g_peakBytes - before);
    largestPass = std::max<long long>(largestPass, pass.points);
  }
  const Timing t = TimeRepetitions(options, [&] {
    for (const Pass& pass : input.passes) Triangulate(pass, points, edges);
    return true;
  });
  char extra[160];
  std::snprintf(extra, sizeof extra, ", \"triangles\": %lld, \"peak_bytes_per_point\": %.6g", triangles,
                largestPass ? static_cast<double>(peak) / static_cast<double>(largestPass) : 0.0);
  PrintResult("cgal", t, input.points, extra);
  return 0;
}
