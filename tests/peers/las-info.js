#!/usr/bin/env node
// Prints one JSON line about a LAS or LAZ file as @loaders.gl/las reads it:
// the point count, the point format, the bounds of the points, and a hash of
// X, Y and Z (as the file's integers), class and 8-bit colour of every point
// that does not depend on their order. Classes of formats 0-5 are the five
// class bits. Exit code 2 when the file cannot be read.
'use strict';
const fs = require('fs');
const {parse} = require('@loaders.gl/core');
const {LASLoader} = require('@loaders.gl/las');

// FNV-1a over 32-bit words.
function fnv(words) {
  let h = 0x811c9dc5;
  for (const w of words) {
    for (let k = 0; k < 4; ++k) {
      h ^= (w >>> (8 * k)) & 0xff;
      h = Math.imul(h, 0x01000193) >>> 0;
    }
  }
  return h;
}

async function main(file) {
  const data = await parse(fs.readFileSync(file), LASLoader, {las: {fp64: true}, worker: false});
  const info = data.loaderData;
  const positions = data.attributes.POSITION.value;
  const classes = data.attributes.classification ? data.attributes.classification.value : null;
  const colors = data.attributes.COLOR_0 ? data.attributes.COLOR_0.value : null;
  const colorSize = data.attributes.COLOR_0 ? data.attributes.COLOR_0.size : 0;
  const count = positions.length / 3;
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  let hash = 0;
  const words = new Int32Array(7);
  for (let i = 0; i < count; ++i) {
    for (let a = 0; a < 3; ++a) {
      const v = positions[3 * i + a];
      min[a] = Math.min(min[a], v);
      max[a] = Math.max(max[a], v);
      words[a] = Math.round((v - info.offset[a]) / info.scale[a]);
    }
    const c = classes ? classes[i] : 0;
    words[3] = info.pointsFormatId < 6 ? c & 31 : c;
    for (let k = 0; k < 3; ++k) words[4 + k] = colors ? colors[colorSize * i + k] : 0;
    hash = (hash + fnv(words)) >>> 0;
  }
  console.log(JSON.stringify({count, format: info.pointsFormatId, min, max, hash}));
}

main(process.argv[2]).catch((e) => {
  console.error(e.message);
  process.exit(2);
});
