// Makes the page's app icons: "Ax" in the page's own font, bright white on the screen's blue
// with the cursor's underline after it, each pixel a square block, in the middle 60% of the
// icon so that a round or rounded mask leaves it whole.
//
// Usage: node make_icons.js FONT.JS OUTPUT_DIR
// Writes icon-192.png and icon-512.png (8-bit RGB PNG).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [fontPath, outputDir] = process.argv.slice(2);
require(path.resolve(fontPath));
const font = Buffer.from(globalThis.mtxsolveFont, 'base64');

const blue = [0x00, 0x00, 0xAA];
const white = [0xFF, 0xFF, 0xFF];
const text = 'Ax';
// The cursor's underline: lines 14 and 15 of the cell after the text.
const cursorLines = [14, 15];

// The picture in font pixels: 9 columns per character (the ninth blank), 16 rows.
function picture() {
  const width = (text.length + 1) * 9 - 1;
  const rows = [];
  for (let y = 0; y < 16; ++y) {
    const row = [];
    for (const character of text) {
      const bits = font[character.charCodeAt(0) * 16 + y];
      for (let x = 0; x < 8; ++x) row.push((bits & (0x80 >> x)) !== 0);
      row.push(false);
    }
    for (let x = 0; x < 8; ++x) row.push(cursorLines.includes(y));
    rows.push(row.slice(0, width));
  }
  return rows;
}

const crcTable = Uint32Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(size) {
  const rows = picture();
  const scale = Math.floor(size * 0.6 / rows[0].length);
  const left = Math.floor((size - rows[0].length * scale) / 2);
  const top = Math.floor((size - rows.length * scale) / 2);
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; ++y) {
    const line = y * (size * 3 + 1);
    raw[line] = 0;  // no filter
    for (let x = 0; x < size; ++x) {
      const fx = Math.floor((x - left) / scale);
      const fy = Math.floor((y - top) / scale);
      const on = x >= left && y >= top && fy < rows.length && fx < rows[0].length && rows[fy][fx];
      (on ? white : blue).forEach((value, i) => { raw[line + 1 + x * 3 + i] = value; });
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                        chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw, {level: 9})),
                        chunk('IEND', Buffer.alloc(0))]);
}

for (const size of [192, 512]) fs.writeFileSync(path.join(outputDir, `icon-${size}.png`), png(size));
