// Converts the world-atlas 50m countries map (TopoJSON) to a GeoJSON
// feature collection with topojson-client.
//
//     node world_geojson.mjs NODE_MODULES OUTPUT.geojson
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const [modules, output] = process.argv.slice(2);
const require = createRequire(resolve(modules, 'index.js'));
const { feature } = require('topojson-client');
const topology = JSON.parse(readFileSync(join(modules, 'world-atlas', 'countries-50m.json'), 'utf8'));
writeFileSync(output, JSON.stringify(feature(topology, topology.objects.countries)));
