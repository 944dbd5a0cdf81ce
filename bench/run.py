"""Runs the benchmarks and writes their tables (Markdown and JSON) and plot.

    python3 run.py [peers] [cost] --build DIR --cache DIR --out DIR
                   [--timeout S] [--cost-timeout S] [--min-time S]

Sections (both when none is named):
- peers: every input of inputs.peer_inputs through ours (liborvanel), earcut.hpp
  (python3-mapbox-earcut), earcut.js (npm, under node), CGAL's constrained
  Delaunay triangulation and a plain sort; writes peers.md, peers.json and
  peers.png (ns per vertex against input size, log-log).
- cost: every input of inputs.cost_inputs, one pass each through the engine
  with counting memory hooks; writes cost.md and cost.json.
Every measurement runs in a child process with a timeout, so an input that
takes too long is reported as such and the run goes on.
"""
import argparse
import datetime
import json
import math
import os
import platform
import re
import signal
import subprocess
import sys

import inputs

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

LIBRARIES = ["ours", "earcut.hpp", "earcut.js", "cgal", "sort"]
TITLES = {"ours": "ours", "earcut.hpp": "earcut.hpp 2.2.4", "earcut.js": "earcut.js 3.x", "cgal": "CGAL CDT",
          "sort": "sort of the vertices"}


def run_child(command, timeout):
    """Runs `command` in its own process group; returns (its last stdout line
    parsed as JSON or None, 'ok' | 'timeout' | 'failed: ...'). A child still
    running after `timeout` seconds is killed with its whole group."""
    try:
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 start_new_session=True)
    except OSError as error:  # a program that was not built, or node missing
        return None, f"failed: {error.strerror}: {os.path.basename(command[0])}"
    with child:
        try:
            out, err = child.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
            return None, "timeout"
    lines = [l for l in out.splitlines() if l.startswith("{")]
    if child.returncode != 0 or not lines:
        tail = (err.strip().splitlines() or ["exit status %d" % child.returncode])[-1]
        return None, "failed: " + tail[:120]
    return json.loads(lines[-1]), "ok"


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip() or "unknown"
    dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True).stdout.strip()
    return {"cpu": cpu, "cores": os.cpu_count(), "commit": commit + (" (modified)" if dirty else ""),
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")}


def header_lines(info, what):
    return [f"{what} Commit {info['commit']}, {info['date']}, on {info['cpu']} ({info['cores']} cores, "
            "shared with other work: figures vary by some 10 %).", ""]


def fmt(x, digits=3):
    if x is None:
        return "–"
    if x >= 100:
        return f"{x:,.0f}"
    return f"{x:.{digits}g}"


# ---- peers ---------------------------------------------------------------

def peer_commands(args, path):
    timing = ["--min-time", str(args.min_time)]
    b = os.path.join(args.build, "bench")
    modules = os.path.join(args.cache, "node_modules")
    return {
        "ours": [os.path.join(b, "orvanel_library_bench"), "ours", path] + timing,
        "earcut.hpp": [sys.executable, os.path.join(HERE, "peers", "earcut_py.py"), path] + timing,
        "earcut.js": ["node", os.path.join(HERE, "peers", "earcut_node.mjs"), modules, path] + timing,
        "cgal": [os.path.join(b, "orvanel_cgal_bench"), path] + timing,
        "sort": [os.path.join(b, "orvanel_library_bench"), "sort", path] + timing,
    }


def world_geojson(cache):
    modules = os.path.join(cache, "node_modules")
    out = os.path.join(cache, "countries-50m.geojson")
    if not os.path.exists(out):
        if not os.path.exists(os.path.join(modules, "world-atlas", "countries-50m.json")):
            print("note: world-atlas not in the cache; the world-50m row is left out", file=sys.stderr)
            return None
        subprocess.run(["node", os.path.join(HERE, "peers", "world_geojson.mjs"), modules, out], check=True)
    return out


def run_peers(args, info):
    data_dir = os.path.join(ROOT, "tests", "data")
    folder = os.path.join(args.cache, "inputs")
    os.makedirs(folder, exist_ok=True)
    rows = []
    for name, family, passes in inputs.peer_inputs(data_dir, world_geojson(args.cache)):
        path = os.path.join(folder, re.sub(r"[^A-Za-z0-9]+", "-", name) + ".ovb")
        inputs.write(path, passes)
        row = {"input": name, "family": family, "points": inputs.vertex_count(passes), "passes": len(passes),
               "results": {}}
        for library, command in peer_commands(args, path).items():
            result, status = run_child(command, args.timeout)
            row["results"][library] = dict(result or {}, status=status)
            shown = f"{1e9 * result['best_s'] / row['points']:.0f} ns/vertex" if result else status
            print(f"  {name:34} {library:11} {shown}", flush=True)
        cost, status = run_child([os.path.join(args.build, "bench", "orvanel_pass_cost"), path, "--warm"],
                                 args.timeout)
        row["memory"] = dict(cost or {}, status=status)
        rows.append(row)
    write_peers(args.out, info, rows, args.timeout)


def ns_per_vertex(row, library, key="best_s"):
    r = row["results"].get(library, {})
    return 1e9 * r[key] / row["points"] if r.get("status") == "ok" else None


def timed_cell(row, library, timeout):
    r = row["results"].get(library, {})
    if r.get("status") != "ok":
        return f"> {timeout:g} s" if r.get("status") == "timeout" else "failed"
    best, median = ns_per_vertex(row, library), ns_per_vertex(row, library, "median_s")
    if row["points"] <= 3:
        best, median = 1e9 * r["best_s"], 1e9 * r["median_s"]
        return f"{fmt(best)} ({fmt(median)}) per pass"
    return f"{fmt(best)} ({fmt(median)})"


def ratio(row, library):
    ours, peer = ns_per_vertex(row, "ours"), ns_per_vertex(row, library)
    if ours is None or peer is None:
        return "–"
    return f"{ours / peer:.2f}"


def growth(rows, library, family, small, large):
    """The exponent k of time ~ n^k between the rows of `family` with `small`
    and `large` points, or None."""
    pick = {r["points"]: r for r in rows if r["family"] == family}
    if small not in pick or large not in pick:
        return None
    a, b = pick[small]["results"].get(library, {}), pick[large]["results"].get(library, {})
    if a.get("status") != "ok" or b.get("status") != "ok":
        return None
    return math.log(b["best_s"] / a["best_s"]) / math.log(large / small)


def write_peers(out, info, rows, timeout):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "peers.json"), "w") as f:
        json.dump({"machine": info, "timeout_s": timeout, "rows": rows}, f, indent=1)
    lines = header_lines(info, "Whole triangulations, inputs already in memory, each library timed around its "
                               "triangulation call alone.")
    lines += ["Nanoseconds per input vertex, best of repeated runs (median in brackets); `ours` through the C "
              "interface of liborvanel, a recycled handle.", ""]
    lines.append("| input | vertices | " + " | ".join(TITLES[l] for l in LIBRARIES) + " |")
    lines.append("|---|---:|" + "---:|" * len(LIBRARIES))
    for row in rows:
        size = f"{row['points']:,}" + (f" in {row['passes']:,} passes" if row["passes"] > 1 else "")
        lines.append(f"| {row['input']} | {size} | " + " | ".join(timed_cell(row, l, timeout) for l in LIBRARIES) + " |")
    lines += ["", "Ratios of best times (below 1: ours is faster), and memory. Ours: the most bytes the "
              "tessellator held at once through its memory hooks (input mesh, sweep, triangles, output arrays, "
              "and what it keeps between passes), in a run after a first one, over the vertices of the largest "
              "pass of the input; allocation calls per pass in that run. CGAL: the most bytes held through "
              "operator new in one pass, over the vertices of the largest pass.", ""]
    lines.append("| input | ours / earcut.hpp | ours / earcut.js | ours / CGAL | ours / sort | "
                 "peak bytes per vertex, ours | peak bytes per vertex, CGAL | allocations per pass, ours |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    for row in rows:
        m, c = row["memory"], row["results"].get("cgal", {})
        lines.append(f"| {row['input']} | {ratio(row, 'earcut.hpp')} | {ratio(row, 'earcut.js')} | "
                     f"{ratio(row, 'cgal')} | {ratio(row, 'sort')} | "
                     f"{fmt(m.get('peak_bytes_per_point')) if m.get('status') == 'ok' else m.get('status')} | "
                     f"{fmt(c.get('peak_bytes_per_point')) if c.get('status') == 'ok' else '–'} | "
                     f"{fmt(m.get('allocations_per_pass')) if m.get('status') == 'ok' else '–'} |")
    lines += ["", "Growth exponent k of the time (time ~ n^k, from the best times):", "",
              "| inputs | " + " | ".join(TITLES[l] for l in LIBRARIES) + " |", "|---|" + "---:|" * len(LIBRARIES)]
    for family, small, large in (("circle", 10 ** 4, 10 ** 6), ("star", 10 ** 3, 10 ** 5)):
        cells = [growth(rows, l, family, small, large) for l in LIBRARIES]
        lines.append(f"| {family}s, {small:,} to {large:,} vertices | "
                     + " | ".join("–" if k is None else f"{k:.2f}" for k in cells) + " |")
    lines += targets(rows)
    with open(os.path.join(out, "peers.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    plot(out, rows, timeout)
    print("wrote", os.path.join(out, "peers.md"), "and peers.png")


def targets(rows):
    """The speed work's targets, each with its worst row (ratios of best
    times against earcut.hpp, the C++ earcut, and CGAL)."""
    def worst(picked, library, limit):
        measured = [(ns_per_vertex(r, "ours") / ns_per_vertex(r, library), r["input"]) for r in picked
                    if ns_per_vertex(r, "ours") is not None and ns_per_vertex(r, library) is not None]
        missing = [r["input"] for r in picked if ns_per_vertex(r, "ours") is None]
        if not measured and not missing:
            return None
        if missing:
            return f"not measured: {', '.join(missing)}", "no"
        value, name = max(measured)
        return f"{value:.2f} ({name})", "yes" if value <= limit else "no"

    def memory(picked, limit):
        measured = [(r["memory"]["peak_bytes_per_point"], r["input"]) for r in picked
                    if r["memory"].get("status") == "ok"]
        if not measured:
            return None
        value, name = max(measured)
        return f"{value:.0f} ({name})", "yes" if value <= limit else "no"

    holes_or_large = [r for r in rows if r["family"] in ("holes", "annulus", "water")
                      or (r["passes"] == 1 and r["points"] >= 10_000)]
    checks = [
        ("a pass on a triangle at most 4x earcut", worst([r for r in rows if r["family"] == "triangle"], "earcut.hpp", 4)),
        ("within 2x of earcut on world, small polygons, circles",
         worst([r for r in rows if r["family"] in ("world", "small polygons", "circle")], "earcut.hpp", 2)),
        ("faster than earcut with holes or 10^4 vertices and more", worst(holes_or_large, "earcut.hpp", 1)),
        ("faster than CGAL on every input", worst(rows, "cgal", 1)),
        ("peak at most 250 bytes per vertex at 10^5 vertices",
         memory([r for r in rows if r["passes"] == 1 and r["points"] == 100_000], 250)),
    ]
    lines = ["", "Targets of the speed work, each with its worst input (ratios: ours over the peer, best times):",
             "", "| target | worst | met |", "|---|---|---|"]
    for name, result in checks:
        if result:
            lines.append(f"| {name} | {result[0]} | {result[1]} |")
    return lines


def plot(out, rows, timeout):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    families = [("circle", "circles (radius 1)"), ("star", "random star-shaped polygons"),
                ("holes", "square with k x k square holes"), ("water", "water bodies (earcut corpus)")]
    fig, axes = plt.subplots(1, len(families), figsize=(4.2 * len(families), 4.2), sharey=True)
    styles = {"ours": ("C3", "o"), "earcut.hpp": ("C0", "s"), "earcut.js": ("C9", "^"), "cgal": ("C2", "D"),
              "sort": ("C7", "v")}
    for ax, (family, title) in zip(axes, families):
        picked = sorted((r for r in rows if r["family"] == family), key=lambda r: r["points"])
        line = "none" if family == "water" else "-"  # different maps, not a series of sizes
        for library in LIBRARIES:
            color, marker = styles[library]
            pts = [(r["points"], ns_per_vertex(r, library)) for r in picked]
            pts = [(n, t) for n, t in pts if t is not None]
            if pts:
                ax.plot(*zip(*pts), color=color, marker=marker, linestyle=line, label=TITLES[library])
            # A measurement stopped at the timeout: its lower bound, as a hollow marker.
            stopped = [(r["points"], 1e9 * timeout / r["points"]) for r in picked
                       if r["results"].get(library, {}).get("status") == "timeout"]
            if stopped:
                ax.plot(*zip(*stopped), color=color, marker=marker, linestyle="none", markerfacecolor="none",
                        markersize=9)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(title, fontsize=10)
        ax.set_xlabel("input vertices")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ns per input vertex (best of runs;\nhollow: stopped at the timeout, a lower bound)")
    axes[0].legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "peers.png"), dpi=110)


# ---- cost table ----------------------------------------------------------

COST_RUNS = 3  # runs of a fast row; the table shows the best
COST_REPEAT_BELOW_S = 5.0  # rows slower than this are not repeated (their noise is small against them)


def run_cost(args, info):
    data_dir = os.path.join(ROOT, "tests", "data")
    folder = os.path.join(args.cache, "inputs")
    os.makedirs(folder, exist_ok=True)
    rows = []
    for name, passes in inputs.cost_inputs(data_dir):
        path = os.path.join(folder, "cost-" + re.sub(r"[^A-Za-z0-9]+", "-", name) + ".ovb")
        inputs.write(path, passes)
        # Best of up to COST_RUNS runs: one run on a shared machine can be off
        # by half; a row slower than COST_REPEAT_BELOW_S runs once.
        result, status = None, "ok"
        for _ in range(COST_RUNS):
            run, status = run_child([os.path.join(args.build, "bench", "orvanel_pass_cost"), path],
                                    args.cost_timeout)
            if run is None:
                break
            if result is None or run["seconds"] < result["seconds"]:
                result = run
            if run["seconds"] > COST_REPEAT_BELOW_S:
                break
        if result is not None:
            status = "ok"
        row = dict(result or {}, input=name, points=inputs.vertex_count(passes), status=status)
        rows.append(row)
        shown = f"{result['seconds']:.3f} s, {result['peak_bytes'] / 2**20:.1f} MiB" if result else status
        print(f"  {name:44} {shown}", flush=True)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "cost.json"), "w") as f:
        json.dump({"machine": info, "timeout_s": args.cost_timeout, "rows": rows}, f, indent=1)
    lines = header_lines(info, "One pass of each input through the engine, with memory hooks that count; "
                         f"best of {COST_RUNS} runs for rows under {COST_REPEAT_BELOW_S:g} s.")
    lines += [f"A pass still running after {args.cost_timeout:g} s is stopped and shown as such. Peak memory: "
              "the most bytes the tessellator held at once through its hooks.", "",
              "| input | vertices | time of the pass | peak memory | peak bytes per vertex | triangles |",
              "|---|---:|---:|---:|---:|---:|"]
    for r in rows:
        if r["status"] == "ok":
            t = r["seconds"]
            time_cell = f"{t * 1e3:.1f} ms" if t < 1 else f"{t:.2f} s"
            if not r.get("ok"):
                time_cell += " (pass failed)"
            lines.append(f"| {r['input']} | {r['points']:,} | {time_cell} | {r['peak_bytes'] / 2**20:.1f} MiB | "
                         f"{r['peak_bytes_per_point']:.0f} | {r['triangles']:,} |")
        else:
            cell = f"stopped after {args.cost_timeout:g} s" if r["status"] == "timeout" else r["status"]
            lines.append(f"| {r['input']} | {r['points']:,} | {cell} | – | – | – |")
    with open(os.path.join(args.out, "cost.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.join(args.out, "cost.md"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sections", nargs="*", help="peers, cost (default: both)")
    parser.add_argument("--build", required=True, help="build folder with the bench programs")
    parser.add_argument("--cache", required=True, help="folder for npm packages, the map and generated inputs")
    parser.add_argument("--out", default=os.path.join(HERE, "results"), help="where tables and plot go")
    parser.add_argument("--timeout", type=float, default=120, help="seconds per input and library (peers)")
    parser.add_argument("--cost-timeout", type=float, default=60, help="seconds per row (cost table)")
    parser.add_argument("--min-time", type=float, default=0.5, help="seconds of repeated runs per measurement")
    parser.add_argument("--readme", action="store_true", help="copy the new tables into README.md")
    args = parser.parse_args()
    args.build, args.cache, args.out = (os.path.abspath(p) for p in (args.build, args.cache, args.out))
    sections = args.sections or ["peers", "cost"]
    if set(sections) - {"peers", "cost"}:
        parser.error("sections are peers and cost")
    info = machine()
    if "peers" in sections:
        run_peers(args, info)
    if "cost" in sections:
        run_cost(args, info)
    if args.readme:
        for section in sections:
            update_readme(section, os.path.join(args.out, section + ".md"))


def update_readme(section, table):
    """Puts the text of `table` between the README's markers of `section`."""
    path = os.path.join(ROOT, "README.md")
    text = open(path).read()
    begin, end = f"<!-- bench:{section} -->\n", f"<!-- /bench:{section} -->"
    if begin not in text or end not in text:
        print(f"note: README.md has no {begin.strip()} markers; not updated", file=sys.stderr)
        return
    head, rest = text.split(begin, 1)
    tail = rest.split(end, 1)[1]
    with open(path, "w") as f:
        f.write(head + begin + open(table).read() + end + tail)
    print("updated the", section, "section of README.md")


if __name__ == "__main__":
    main()
