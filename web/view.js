// The screen's size on the page. The 720x400 screen is shown at whole multiples of its pixels
// in device pixels, across and down each by its own factor, so that every pixel of a glyph
// becomes the same block of device pixels and strokes stay even: the canvas is drawn at that
// size (Screen.scale) and takes exactly as many device pixels. The factors are the largest
// that fit, with the screen's pixels between square and half again as tall as wide (the VGA's
// are 1.35 times as tall).
//
// Where the whole screen would come out too small to read (a phone), the readable view shows
// the screen at a size where capital letters stand at least 12 CSS pixels high, in a window
// of the page's width that scrolls: it follows the cursor as a small terminal does, and a
// swipe pans to any other part. "Whole screen" shows all of it at once, as large as fits.
import {cellHeight, cellWidth, columns, rows} from './screen.js';

const pixelsAcross = columns * cellWidth;
const pixelsDown = rows * cellHeight;

// Rows of a capital letter's strokes in the font's 16-line cell (4 to 13).
const capitalLines = 10;
const readableCapitalPx = 12;
// The whole screen is shown when its character rows are at least this high.
const wholeRowPx = 12;
// Room below the screen for the lines and the buttons under it.
const roomBelowPx = 150;
// Cells kept between the cursor and the edge of the readable view.
const cursorMargin = {columns: 4, rows: 1};

// The factors across and down, in device pixels, for a screen of at most width x height
// device pixels: the pair with the most area, the one nearest the VGA's shape among equals;
// null when not even one device pixel per pixel fits.
function integerFit(width, height) {
  let best = null;
  for (let across = 1; across * pixelsAcross <= width; ++across) {
    for (let down = across; down <= Math.floor(across * 1.5); ++down) {
      if (down * pixelsDown > height) break;
      const area = across * down;
      const shape = Math.abs(down / across - 1.35);
      if (best === null || area > best.area || (area === best.area && shape < best.shape)) {
        best = {across, down, area, shape};
      }
    }
  }
  return best && {across: best.across, down: best.down};
}

// The factors of the readable view at a device pixel ratio: down, the least that gives
// capitals readableCapitalPx CSS pixels high; across, the one that keeps the pixels' shape
// nearest the VGA's within the same limits.
function readableFactors(ratio) {
  const down = Math.max(1, Math.ceil(readableCapitalPx * ratio / capitalLines));
  let across = down;
  for (let a = Math.ceil(down / 1.5); a <= down; ++a) {
    if (Math.abs(down / a - 1.35) < Math.abs(down / across - 1.35)) across = a;
  }
  return {across, down};
}

// The browser lays out in 64ths of a CSS pixel: a canvas whose size in CSS pixels is not a
// whole number of them is shown a device pixel short, a row or column of its pixels lost.
// The canvas is therefore made a little larger where needed (its margin black): to a
// multiple of the least number of device pixels that is a whole number of 64ths.
function deviceStep(ratio) {
  for (let step = 1; step <= 64; ++step) {
    const sixtyFourths = step / ratio * 64;
    if (Math.abs(sixtyFourths - Math.round(sixtyFourths)) < 1e-6) return step;
  }
  return 1;
}
const padded = (devicePixels, step) => Math.ceil(devicePixels / step) * step;

export class View {
  // screen: the Screen drawn on the canvas; box: the element that frames the screen (it
  // scrolls in the readable view); page: the element that holds the canvas and the text
  // layer at the screen's full size; keyField: the text field, kept at the cursor so that
  // focus and on-screen keyboards stay there; toggle: the "Whole screen" button.
  constructor(screen, box, page, keyField, toggle) {
    this.screen = screen;
    this.box = box;
    this.page = page;
    this.keyField = keyField;
    this.toggle = toggle;
    this.whole = false;      // the user asked for the whole screen in the readable view
    this.readable = false;   // the readable view is in use
    this.cursor = {row: 0, column: 0};
    this.cell = {width: cellWidth, height: cellHeight};  // CSS pixels
    toggle.addEventListener('click', () => {
      this.whole = !this.whole;
      this.fit();
    });
    const refit = () => this.fit();
    addEventListener('resize', refit);
    if (globalThis.visualViewport) visualViewport.addEventListener('resize', refit);
    this.watchRatio();
    this.fit();
  }

  // A change of the device pixel ratio (zoom, a move to another monitor) changes the fit.
  watchRatio() {
    const query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
    query.addEventListener('change', () => {
      this.watchRatio();
      this.fit();
    }, {once: true});
  }

  fit() {
    const ratio = devicePixelRatio || 1;
    const style = getComputedStyle(this.box.parentElement);
    const spaceWidth = this.box.parentElement.clientWidth - parseFloat(style.paddingLeft) -
                       parseFloat(style.paddingRight) - 2 * this.frameWidth();
    const viewHeight = globalThis.visualViewport ? visualViewport.height : innerHeight;
    const spaceHeight = Math.max(viewHeight - roomBelowPx, 8 * cellHeight / ratio);
    const fit = integerFit(Math.floor(spaceWidth * ratio), Math.floor(spaceHeight * ratio));
    this.readable = fit === null || cellHeight * fit.down / ratio < wholeRowPx;
    let across, down;
    let smooth = false;
    if (!this.readable) {
      ({across, down} = fit);
    } else if (!this.whole) {
      ({across, down} = readableFactors(ratio));
    } else if (fit !== null) {
      ({across, down} = fit);
    } else {
      // Smaller than one device pixel per pixel: drawn smoothed, so that no row or column
      // of a glyph is lost.
      across = down = 1;
      smooth = true;
    }
    const step = deviceStep(ratio);
    const canvasWidth = padded(pixelsAcross * across, step);
    const canvasHeight = padded(pixelsDown * down, step);
    if (across !== this.screen.across || down !== this.screen.down ||
        canvasWidth !== this.screen.canvas.width || canvasHeight !== this.screen.canvas.height) {
      this.screen.scale(across, down, canvasWidth, canvasHeight);
    }
    // CSS pixels per canvas pixel.
    let unit = 1 / ratio;
    if (smooth) {
      unit *= Math.min(spaceWidth * ratio / canvasWidth, spaceHeight * ratio / canvasHeight);
    }
    const width = canvasWidth * unit, height = canvasHeight * unit;
    this.cell = {width: pixelsAcross * across * unit / columns,
                 height: pixelsDown * down * unit / rows};
    this.page.style.width = `${width}px`;
    this.page.style.height = `${height}px`;
    this.page.style.setProperty('--cell-width', `${this.cell.width}px`);
    this.page.style.setProperty('--cell-height', `${this.cell.height}px`);
    this.page.classList.toggle('smooth', smooth);
    const scrolls = this.readable && !this.whole;
    this.box.classList.toggle('readable', scrolls);
    this.box.style.width = `${Math.min(width, spaceWidth)}px`;
    this.box.style.height = `${Math.min(height, spaceHeight)}px`;
    this.toggle.hidden = !this.readable;
    this.toggle.textContent = this.whole ? 'Readable view' : 'Whole screen';
    this.toggle.setAttribute('aria-pressed', String(this.whole));
    this.align(ratio);
    this.place(this.cursor);
  }

  // The screen's corner on a whole device pixel: centring can leave it between two, and the
  // browser would then share each pixel between two rows or columns of device pixels.
  align(ratio) {
    this.box.style.left = '';
    this.box.style.top = '';
    const corner = this.page.getBoundingClientRect();
    const shift = (at) => (Math.round(at * ratio) - at * ratio) / ratio;
    this.box.style.left = `${shift(corner.left + scrollX)}px`;
    this.box.style.top = `${shift(corner.top + scrollY)}px`;
  }

  // The width of the frame around the screen (its border), in CSS pixels.
  frameWidth() {
    return parseFloat(getComputedStyle(this.box).borderLeftWidth) || 0;
  }

  // The cursor moved or the screen changed: the key field goes to the cursor's cell, and the
  // readable view scrolls so that the cell is in it, with a margin where there is room.
  place(cursor) {
    this.cursor = cursor;
    const row = Math.min(cursor.row, rows - 1);
    const column = Math.min(cursor.column, columns - 1);
    const left = column * this.cell.width;
    const top = row * this.cell.height;
    this.keyField.style.left = `${left}px`;
    this.keyField.style.top = `${top}px`;
    this.keyField.style.height = `${this.cell.height}px`;
    if (!this.box.classList.contains('readable')) return;
    const marginX = cursorMargin.columns * this.cell.width;
    const marginY = cursorMargin.rows * this.cell.height;
    const view = this.box;
    let x = view.scrollLeft;
    let y = view.scrollTop;
    if (left + this.cell.width + marginX > x + view.clientWidth) {
      x = left + this.cell.width + marginX - view.clientWidth;
    }
    if (left - marginX < x) x = left - marginX;
    if (top + this.cell.height + marginY > y + view.clientHeight) {
      y = top + this.cell.height + marginY - view.clientHeight;
    }
    if (top - marginY < y) y = top - marginY;
    view.scrollTo({left: Math.max(0, x), top: Math.max(0, y)});
  }
}
