// Sums the result files of every test layer into one line: "N passed, N failed".
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;

for (const name of readdirSync(dir)) {
  const text = readFileSync(join(dir, name), 'utf8');
  if (name.endsWith('.broken.json')) {
    failed += JSON.parse(text).failed;
  } else if (name === 'ctest.xml') {
    const m = /<testsuite\b[^>]*?\btests="(\d+)"[^>]*?\bfailures="(\d+)"/.exec(text);
    const skipped = Number(/<testsuite\b[^>]*?\bskipped="(\d+)"/.exec(text)?.[1] ?? 0);
    if (!m) { failed += 1; continue; }
    failed += Number(m[2]);
    passed += Number(m[1]) - Number(m[2]) - skipped;
  } else if (name === 'vitest.json') {
    const r = JSON.parse(text);
    passed += r.numPassedTests;
    failed += r.numFailedTests + (r.success || r.numFailedTests ? 0 : 1);
  } else if (name === 'playwright.json') {
    const s = JSON.parse(text).stats;
    passed += s.expected + s.flaky;
    failed += s.unexpected;
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
