// Times one benchmark input through earcut 3.x (JavaScript, under node): one
// earcut() call per pass, on flat coordinate arrays built before the clock
// starts; the first ring is the outer one, the others holes. Prints one line
// of JSON, with the protocol of timing.h.
//
//     node earcut_node.mjs NODE_MODULES INPUT.ovb [--min-time S] [--max-reps N]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, file, ...rest] = process.argv.slice(2);
const options = {};
for (let i = 0; i + 1 < rest.length; i += 2) options[rest[i]] = Number(rest[i + 1]);
const minSeconds = options['--min-time'] ?? 0.5;
const maxReps = options['--max-reps'] ?? 50;

const earcutPackage = JSON.parse(readFileSync(join(modules, 'earcut', 'package.json'), 'utf8'));
const { default: earcut } = await import(pathToFileURL(join(modules, 'earcut', earcutPackage.main ?? 'src/earcut.js')).href);

// The input layout of inputs.py.
const bytes = readFileSync(file);
const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
if (bytes.toString('latin1', 0, 4) !== 'OVB1') throw new Error(`${file}: not a benchmark input`);
let at = 4;
const u32 = () => { const v = view.getUint32(at, true); at += 4; return v; };
const passes = [];
let points = 0;
for (let p = u32(); p > 0; --p) {
  const sizes = [];
  for (let r = u32(); r > 0; --r) sizes.push(u32());
  const total = sizes.reduce((a, b) => a + b, 0);
  const coords = new Float64Array(2 * total);
  for (let i = 0; i < 2 * total; ++i) { coords[i] = view.getFloat32(at, true); at += 4; }
  const holes = [];
  let start = 0;
  sizes.forEach((n, r) => { if (r > 0) holes.push(start); start += n; });
  passes.push({ coords, holes });
  points += total;
}

let triangles = 0;
for (const { coords, holes } of passes) triangles += earcut(coords, holes, 2).length / 3;

const now = () => Number(process.hrtime.bigint()) / 1e9;
const run = () => { for (const { coords, holes } of passes) earcut(coords, holes, 2); };
const times = [];
let t0 = now();
run();
let first = now() - t0;
if (first > 2 * minSeconds) {
  times.push(first);
} else {
  if (first < 0.1) { t0 = now(); run(); first = now() - t0; }
  const batch = first >= 1e-3 ? 1 : Math.min(100000, Math.ceil(1e-3 / Math.max(first, 1e-8)));
  const start = now();
  for (;;) {
    t0 = now();
    for (let i = 0; i < batch; ++i) run();
    times.push((now() - t0) / batch);
    if (times.length >= maxReps || (times.length >= 3 && now() - start >= minSeconds)) break;
  }
}
times.sort((a, b) => a - b);
const m = times.length >> 1;
const median = times.length % 2 ? times[m] : (times[m - 1] + times[m]) / 2;
console.log(JSON.stringify({ library: `earcut.js ${earcutPackage.version}`, ok: true, reps: times.length,
  best_s: times[0], median_s: median, points, triangles }));
