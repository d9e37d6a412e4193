// Times the peer parsing and serialising a sheet: node lightningcss_bench.mjs FILE [ITERATIONS]
import { readFileSync } from 'node:fs';
import { transform } from 'lightningcss';

const file = process.argv[2];
const iterations = Number(process.argv[3] ?? 50);
const code = readFileSync(file);
// Warm-up so the timing leaves out module loading.
for (let i = 0; i < 5; i++) transform({ filename: file, code, minify: false });
const times = [];
for (let i = 0; i < iterations; i++) {
  const start = process.hrtime.bigint();
  transform({ filename: file, code, minify: false });
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`lightningcss parse+serialise ${file.split('/').pop()} (${code.length} bytes): median ${median.toFixed(3)} ms, min ${times[0].toFixed(3)} ms over ${iterations} runs`);
