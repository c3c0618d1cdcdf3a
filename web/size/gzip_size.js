// Reports the page's size as a web server sends it: each file compressed with gzip (level 9,
// as the browser test's server does), the first screen's files apart from the file run's
// program, which the page fetches once the first screen is up.
//
// Usage: node gzip_size.js WEB_DIR REPORT FIRST_SCREEN_FILE... -- FILE_RUN_FILE...
// Prints the figures and writes them to REPORT.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [webDir, reportPath, ...names] = process.argv.slice(2);
const split = names.indexOf('--');
const firstScreen = names.slice(0, split);
const fileRun = names.slice(split + 1);

const gzipped = (name) => zlib.gzipSync(fs.readFileSync(path.join(webDir, name)), {level: 9}).length;
const sizes = (list) => list.map((name) => [name, gzipped(name)]);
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
