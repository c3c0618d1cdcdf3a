// The 80x25 text screen drawn on a canvas as the VGA adapter draws it: cells of 9x16 pixels
// (the ninth column blank, or, for the line-drawing codes C0h..DFh, a copy of the eighth, so
// that box lines join), the adapter's 16-colour palette, the attribute's blink bit, and the
// cursor in the shape the program set. Frames come from the program (show); they are drawn
// at the next animation frame, only the cells that changed, into a 720x400 picture that the
// visible canvas shows at whole multiples of its pixels (scale), each pixel a block of the
// canvas's own pixels, so that the browser has no pixel to share between two.

// The VGA's default palette: the 16 text colours as the DAC shows them.
export const palette = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];

export const cellWidth = 9;
export const cellHeight = 16;
export const columns = 80;
export const rows = 25;

// Blink periods of the adapter (in frames of its 70 Hz refresh): the cursor turns every 8
// frames, blinking text every 16.
const cursorBlinkMs = 8 * 1000 / 70;
const textBlinkMs = 16 * 1000 / 70;

// ImageData pixels are bytes R, G, B, A in memory: as little-endian 32-bit words, ABGR.
function pixelWord(rgb) {
  return (0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) >>> 0;
}
const colours = Uint32Array.from(palette, pixelWord);

// The cursor's lines in the 16-line cell. The BIOS keeps the shape in the scale of the
// adapter it was set for: values up to 7 are the 8-line scale and are doubled, as the VGA's
// cursor emulation does.
export function cursorLines(start, end) {
  if ((start & 0x20) !== 0) return null;
  start &= 0x1F;
  end &= 0x1F;
  if (start <= 7 && end <= 7) return [start * 2, end * 2 + 1];
  return [Math.min(start, 15), Math.min(end, 15)];
}

export class Screen {
  // canvas: the visible canvas; font: 4096 bytes, 16 rows per code, leftmost pixel in bit 7.
  constructor(canvas, font) {
    this.canvas = canvas;
    this.shown = canvas.getContext('2d', {alpha: false});
    this.picture = document.createElement('canvas');
    this.picture.width = columns * cellWidth;
    this.picture.height = rows * cellHeight;
    this.context = this.picture.getContext('2d', {alpha: false});
    this.across = 1;
    this.down = 1;
    this.scale(1, 1);
    this.image = this.context.createImageData(columns * cellWidth, rows * cellHeight);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.font = font;
    this.cells = new Uint8Array(columns * rows * 2);
    this.drawn = new Uint16Array(columns * rows).fill(0xFFFF);  // what each cell shows
    this.state = {row: 0, column: 0, lines: cursorLines(6, 7)};
    this.drawnCursor = null;  // [row, column, visible] as last drawn
    this.steady = false;      // no blinking (the user asked for reduced motion)
    this.pending = false;
    this.onPaint = null;      // called with the frame's time after each paint
    this.paintCount = 0;
    this.blinkTimer = setInterval(() => this.schedule(), cursorBlinkMs);
  }

  // A frame from the program: cells (character and attribute per cell) and state (columns,
  // rows, cursor row and column, cursor shape start and end).
  show(cells, state) {
    this.cells.set(cells.subarray(0, this.cells.length));
    this.state = {row: state[2], column: state[3], lines: cursorLines(state[4], state[5])};
    this.schedule();
  }

  // Shows the picture with each pixel as across x down pixels of the canvas, at its top left
  // corner; the canvas is width x height pixels (at least the picture's size), the rest black.
  scale(across, down, width = this.picture.width * across, height = this.picture.height * down) {
    this.across = across;
    this.down = down;
    this.canvas.width = width;
    this.canvas.height = height;
    this.shown.imageSmoothingEnabled = false;
    this.blit(0, rows);
  }

  // Rows top to bottom - 1 of the picture onto the canvas.
  blit(top, bottom) {
    const y = top * cellHeight, height = (bottom - top) * cellHeight;
    this.shown.drawImage(this.picture, 0, y, this.picture.width, height,
                         0, y * this.down, this.picture.width * this.across, height * this.down);
  }

  schedule() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame((time) => this.paint(time));
  }

  paint(time) {
    this.pending = false;
    const now = performance.now();
    const textOn = this.steady || Math.floor(now / textBlinkMs) % 2 === 0;
    const cursorOn = this.steady || Math.floor(now / cursorBlinkMs) % 2 === 0;
    let changed = false;
    let top = rows, bottom = -1;
    const cursor = this.state;
    const cursorVisible = cursor.lines !== null && cursorOn && cursor.row < rows &&
                          cursor.column < columns;
    const previous = this.drawnCursor;
    for (let cell = 0; cell < columns * rows; ++cell) {
      const code = this.cells[cell * 2];
      let attribute = this.cells[cell * 2 + 1];
      // Bit 7 blinks: in the off phase the character shows in the background colour.
      if ((attribute & 0x80) !== 0 && !textOn) attribute = (attribute & 0x70) | (attribute >> 4 & 7);
      const word = code | (attribute << 8);
      const row = Math.floor(cell / columns), column = cell % columns;
      const isCursor = cursorVisible && row === cursor.row && column === cursor.column;
      const wasCursor = previous !== null && previous[2] && previous[0] === row && previous[1] === column;
      if (word === this.drawn[cell] && !isCursor && !wasCursor) continue;
      this.drawCell(row, column, code, attribute, isCursor ? cursor.lines : null);
      this.drawn[cell] = isCursor ? 0xFFFF : word;  // the cursor cell is drawn afresh each time
      changed = true;
      top = Math.min(top, row);
      bottom = Math.max(bottom, row);
    }
    this.drawnCursor = [cursor.row, cursor.column, cursorVisible];
    if (!changed) return;
    this.context.putImageData(this.image, 0, 0, 0, top * cellHeight, columns * cellWidth,
                              (bottom - top + 1) * cellHeight);
    this.blit(top, bottom + 1);
    ++this.paintCount;
    if (this.onPaint) this.onPaint(time);
  }

  drawCell(row, column, code, attribute, cursor) {
    const foreground = colours[attribute & 0x0F];
    const background = colours[(attribute >> 4) & 0x07];
    const lineGraphics = code >= 0xC0 && code <= 0xDF;
    const width = columns * cellWidth;
    let at = row * cellHeight * width + column * cellWidth;
    for (let y = 0; y < cellHeight; ++y, at += width) {
      let bits = this.font[code * 16 + y];
      if (cursor !== null && y >= cursor[0] && y <= cursor[1]) bits = 0xFF;
      const ninth = cursor !== null && y >= cursor[0] && y <= cursor[1] ? 1 :
                    lineGraphics ? bits & 1 : 0;
      for (let x = 0; x < 8; ++x) {
        this.pixels[at + x] = (bits & (0x80 >> x)) !== 0 ? foreground : background;
      }
      this.pixels[at + 8] = ninth ? foreground : background;
    }
  }

  // The screen's text, row by row, through the code page's glyph table (codePoint).
  textRows(codePoint) {
    const lines = [];
    for (let row = 0; row < rows; ++row) {
      let line = '';
      for (let column = 0; column < columns; ++column) {
        line += String.fromCodePoint(codePoint(this.cells[(row * columns + column) * 2]));
      }
      lines.push(line);
    }
    return lines;
  }
}
