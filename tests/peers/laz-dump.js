#!/usr/bin/env node
// Decodes a LAZ file with laz-perf and prints one JSON line: the point count,
// the point format, the record length and an FNV-1a hash of every point
// record's bytes in file order. With a second argument, the time to decode
// every point is printed as well ("ms"). Exit code 2 when laz-perf refuses it.
'use strict';
const fs = require('fs');
const {createLazPerf} = require('laz-perf');

async function main(file, timed) {
  const bytes = fs.readFileSync(file);
  const LazPerf = await createLazPerf();
  const started = process.hrtime.bigint();
  const filePtr = LazPerf._malloc(bytes.length);
  LazPerf.HEAPU8.set(bytes, filePtr);
  const laszip = new LazPerf.LASZip();
  laszip.open(filePtr, bytes.length);
  const count = laszip.getCount();
  const length = laszip.getPointLength();
  const format = laszip.getPointFormat();
  const pointPtr = LazPerf._malloc(length);
  let h = 0x811c9dc5;
  for (let i = 0; i < count; ++i) {
    laszip.getPoint(pointPtr);
    if (!timed) {
      const record = LazPerf.HEAPU8.subarray(pointPtr, pointPtr + length);
      for (let k = 0; k < length; ++k) {
        h ^= record[k];
        h = Math.imul(h, 0x01000193) >>> 0;
      }
    }
  }
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  laszip.delete();
  LazPerf._free(pointPtr);
  LazPerf._free(filePtr);
  const out = {count, format, length, hash: h >>> 0};
  if (timed) out.ms = ms;
  console.log(JSON.stringify(out));
}

main(process.argv[2], process.argv[3]).catch((e) => {
  console.error(e.message || String(e));
  process.exit(2);
});
