// A small headless terminal for the renderer's tests: it interprets exactly the sequences the
// renderer may send and records the first thing it does not accept (an unknown sequence, a
// raw control byte, a write outside the screen, a write that would wrap or scroll) in error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// Equality compares every member, so two cells match only if character, colours, blink and bold
// all agree. A default cell is a blank in the default colours.
struct VtCell {
  char32_t character = U' ';
  int foreground = -1;  // SGR colour (30-37, 90-97) or 0x1000000 | rgb; -1 default
  int background = -1;
  bool blink = false;
  bool bold = false;
  bool operator==(const VtCell&) const = default;
};

// Tests feed it output and then read the public members directly. Nothing clears error, so after
// the first failure later calls to feed change nothing.
class VtScreen {
 public:
  VtScreen(int rows_, int columns_)
      : rows(rows_), columns(columns_), cells(static_cast<std::size_t>(rows_ * columns_)) {}

  void feed(std::string_view bytes) {
    // Each step returns the index of the next unread byte. No partial input is carried over
    // between calls, so an escape sequence or a UTF-8 character must arrive whole within one call.
    for (std::size_t i = 0; i < bytes.size() && error.empty();) i = step(bytes, i);
  }
  const VtCell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * columns + c)]; }

  int rows;
  int columns;
  std::vector<VtCell> cells;
  int row = 0, column = 0;
  bool cursor_visible = true;
  int cursor_style = 0;  // DECSCUSR parameter
  bool autowrap = true;
  int foreground = -1, background = -1;
  bool blink = false;
  bool bold = false;
  int bells = 0;
  std::string error;

 private:
  // The message is never empty, which is what ends the loop in feed; the returned index only
  // satisfies the callers' return type.
  std::size_t fail(std::string what, std::size_t at) {
    error = what + " at byte " + std::to_string(at);
    return at + 1;
  }

  std::size_t step(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) return escape(s, i);
    if (b == 0x07) {
      ++bells;
      return i + 1;
    }
    if (b < 0x20 || b == 0x7F) return fail("raw control byte " + std::to_string(b), i);
    char32_t cp = b;
    std::size_t n = 1;
    // The lead byte gives the length and the top bits, and each following byte adds six more. For
    // E2 96 88, cp starts as 2, becomes 0x96 and ends as 0x2588.
    if (b >= 0xE0) {
      n = 3;
      cp = b & 0x0F;
    } else if (b >= 0xC0) {
      n = 2;
      cp = b & 0x1F;
    } else if (b >= 0x80) {
      return fail("stray continuation byte", i);
    }
    if (i + n > s.size()) return fail("cut UTF-8", i);
    for (std::size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (row < 0 || row >= rows || column < 0 || column >= columns) return fail("write outside", i);
    // With autowrap on, a real terminal would wrap at the next character, so the sender has to
    // switch mode 7 off before it fills the last column.
    if (autowrap && column == columns - 1) return fail("write in last column with autowrap", i);
    cells[static_cast<std::size_t>(row * columns + column)] = {cp, foreground, background, blink,
                                                               bold};
    // In the last column the cursor stays put, so a further character would overwrite the same
    // cell.
    if (column < columns - 1) ++column;
    return i + n;
  }

  std::size_t escape(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') return fail("ESC without [", i);
    std::size_t j = i + 2;
    bool private_mode = false;
    if (j < s.size() && s[j] == '?') {
      private_mode = true;
      ++j;
    }
    std::vector<int> params;
    // -1 marks a parameter that was left out, which keeps it distinct from an explicit 0.
    int value = -1;
    std::string intermediate;
    for (; j < s.size(); ++j) {
      const char c = s[j];
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(value);
        value = -1;
      } else if (c == ' ') {
        intermediate += c;
      } else {
        break;
      }
    }
    if (j >= s.size()) return fail("cut sequence", i);
    // The last parameter has no semicolon after it, so it is stored here. ESC [ H therefore yields
    // one omitted parameter rather than an empty list.
    params.push_back(value);
    const char final_byte = s[j];
    // Gives the default for a parameter that is omitted or beyond the end of the list.
    const auto p = [&](std::size_t k, int def) {
      return k < params.size() && params[k] >= 0 ? params[k] : def;
    };
    if (private_mode) {
      if ((final_byte != 'h' && final_byte != 'l') || params.size() != 1)
        return fail("unknown private sequence", i);
      const bool on = final_byte == 'h';
      if (p(0, 0) == 25)
        cursor_visible = on;
      else if (p(0, 0) == 7)
        autowrap = on;
      else
        return fail("unknown private mode", i);
      return j + 1;
    }
    if (intermediate == " " && final_byte == 'q') {
      cursor_style = p(0, 0);
      return j + 1;
    }
    if (!intermediate.empty()) return fail("unknown intermediate", i);
    switch (final_byte) {
      case 'H':
        // Positions are sent counting from 1: ESC [ 23 ; 1 H sets row 22, column 0, and ESC [ H
        // alone sets row 0, column 0.
        row = p(0, 1) - 1;
        column = p(1, 1) - 1;
        if (row >= rows || column >= columns) return fail("cursor moved outside", i);
        return j + 1;
      case 'C':
        column += p(0, 1);
        if (column >= columns) return fail("cursor forward outside", i);
        return j + 1;
      case 'J':
        if (p(0, 0) != 2) return fail("partial erase", i);
        // The erase paints with the colours and attributes in force, so a sender that wants a
        // default background must reset them first. The cursor does not move.
        for (auto& cell : cells) cell = VtCell{U' ', foreground, background, blink, bold};
        return j + 1;
      case 'm': return sgr(params, i, j);
      default: return fail(std::string("unknown final byte ") + final_byte, i);
    }
  }

  std::size_t sgr(const std::vector<int>& params, std::size_t i, std::size_t j) {
    for (std::size_t k = 0; k < params.size(); ++k) {
      // An omitted parameter counts as 0, so ESC [ m resets everything.
      const int v = params[k] < 0 ? 0 : params[k];
      if (v == 0) {
        foreground = background = -1;
        blink = false;
        bold = false;
      } else if (v == 1 || v == 22) {
        bold = v == 1;
      } else if (v == 5 || v == 25) {
        blink = v == 5;
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
        foreground = v;
      } else if (v >= 40 && v <= 47) {
        background = v;
      } else if ((v == 38 || v == 48) && k + 4 < params.size() && params[k + 1] == 2) {
        // For 38;2;255;0;128 this gives 0x1FF0080. The extra top bit keeps RGB values apart from
        // the SGR numbers and from -1, even for black.
        const int rgb = 0x1000000 | (params[k + 2] << 16) | (params[k + 3] << 8) | params[k + 4];
        (v == 38 ? foreground : background) = rgb;
        // Skips the 2 and the three colour components, which would otherwise be read as attributes
        // of their own; the loop's increment steps past the 38 or 48.
        k += 4;
      } else {
        return fail("unknown SGR " + std::to_string(v), i);
      }
    }
    return j + 1;
  }
};

}  // namespace test
