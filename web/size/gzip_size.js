// Reports the page's size as a web server sends it: each file compressed with gzip (level 9,
// as the browser test's server does), the first screen's files apart from the file run's
// program, which the page fetches once the first screen is up.
//
// Usage: node gzip_size.js REPORT FIRST_SCREEN_FILE... -- FILE_RUN_FILE...
// Prints the figures, each file by its name, and writes them to REPORT.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [reportPath, ...files] = process.argv.slice(2);
const split = files.indexOf('--');
const firstScreen = files.slice(0, split);
const fileRun = files.slice(split + 1);

const gzipped = (file) => zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
const sizes = (list) => list.map((file) => [path.basename(file), gzipped(file)]);
const total = (list) => list.reduce((n, [, bytes]) => n + bytes, 0);
const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;
const listed = (list) => list.map(([name, bytes]) => `${name} ${bytes}`).join(', ');

const first = sizes(firstScreen);
const run = sizes(fileRun);
const report =
    `web page, gzipped: ${kb(total(first))} for the first screen (${listed(first)}); ` +
    `${kb(total(first) + total(run))} with the file run's program (${listed(run)})\n`;
fs.writeFileSync(reportPath, report);
process.stdout.write(report);
