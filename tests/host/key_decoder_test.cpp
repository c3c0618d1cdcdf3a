/*
 * Typed bytes go through a fresh decoder in decoded_keys and the words that come out are compared
 * with the expected ones, in order and in number. A word holds the scan code in its high byte and
 * the character in its low byte. The first tests list bytes and words by hand and share run_cases.
 * The last ones walk the host's own key tables instead and hold them against expected_columns,
 * which works out the words independently, so that a wrong table entry cannot confirm itself.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/decoded_keys.h"

namespace {

using test::Words;
using Case = test::KeyCase;

// Each case gets its own decoder, so a sequence left half read in one case cannot spill into the
// next. EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(test::decoded_keys(c.bytes), c.words) << c.what;
}

// In 1E61h, 1Eh is the A key's scan code and 61h is 'a'. CR and LF stay distinct, as Enter and
// Ctrl-J, while 7Fh and 08h both become Backspace. The lone Esc comes out only at the timeout,
// because until then it may still begin a sequence.
TEST(KeyDecoderTest, SingleBytesGiveThePcKeystroke) {
  run_cases({
      {"a", "a", {0x1E61}},
      {"A", "A", {0x1E41}},
      {"1 and !", "1!", {0x0231, 0x0221}},
      {"blank and tilde", " ~", {0x3920, 0x297E}},
      {"Enter (CR)", "\r", {0x1C0D}},
      {"Ctrl-J (LF)", "\n", {0x240A}},
      {"Backspace 7Fh", "\x7f", {0x0E08}},
      {"Backspace 08h", "\x08", {0x0E08}},
      {"Tab", "\t", {0x0F09}},
      {"Ctrl-A, Ctrl-C, Ctrl-Z", "\x01\x03\x1a", {0x1E01, 0x2E03, 0x2C1A}},
      {"Ctrl-\\ ] ^ _", "\x1c\x1d\x1e\x1f", {0x2B1C, 0x1B1D, 0x071E, 0x0C1F}},
      {"Ctrl-2 (NUL)", std::string(1, '\0'), {0x0300}},
      {"lone Esc", "\x1b", {0x011B}},
  });
}

// The xterm modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4. So 7 is Ctrl with Alt and
// gives Alt-F1 (6800h), and 6 is Ctrl with Shift and gives Ctrl-F1 (5E00h).
TEST(KeyDecoderTest, XtermSequences) {
  run_cases({
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"application arrows", "\x1bOA\x1bOD", {0x4800, 0x4B00}},
      {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
      {"Ctrl-Left Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {0x7300, 0x7400}},
      {"Ctrl-End Ctrl-Home", "\x1b[1;5F\x1b[1;5H", {0x7500, 0x7700}},
      {"Ctrl-PgDn Ctrl-PgUp", "\x1b[6;5~\x1b[5;5~", {0x7600, 0x8400}},
      {"Shift-Up is Up", "\x1b[1;2A", {0x4800}},
      {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F5-F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"F11 F12", "\x1b[23~\x1b[24~", {0x8500, 0x8600}},
      {"Shift- Ctrl- Alt-F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {0x5400, 0x5E00, 0x6800}},
      {"Shift- Ctrl- Alt-F10", "\x1b[21;2~\x1b[21;5~\x1b[21;3~", {0x5D00, 0x6700, 0x7100}},
      {"Shift- Ctrl- Alt-F11", "\x1b[23;2~\x1b[23;5~\x1b[23;3~", {0x8700, 0x8900, 0x8B00}},
      {"Shift- Ctrl- Alt-F12", "\x1b[24;2~\x1b[24;5~\x1b[24;3~", {0x8800, 0x8A00, 0x8C00}},
      {"old SS3 modifier form", "\x1bO2P\x1bO5Q", {0x5400, 0x5F00}},
      {"Alt beats Ctrl beats Shift", "\x1b[1;7P\x1b[1;6P\x1b[1;8P", {0x6800, 0x5E00, 0x6800}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}},
  });
}

// rxvt puts the modifier in the final byte instead of a parameter: ~ is none, $ Shift, ^ Ctrl and
// @ both. Its arrows use lower-case letters, with Shift after Esc [ and Ctrl after Esc O, so the
// same letter means different words by its introducer.
TEST(KeyDecoderTest, Vt220RxvtLinuxConsoleAndTmuxSequences) {
  run_cases({
      {"VT220 Find Select", "\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
      {"rxvt Home End", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
      {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"rxvt Ctrl-arrows", "\x1bOd\x1bOc\x1bOa", {0x7300, 0x7400, 0x8D00}},
      {"rxvt Shift-arrows", "\x1b[a\x1b[d", {0x4800, 0x4B00}},
      {"rxvt Ctrl-Home Ctrl-End", "\x1b[7^\x1b[8^", {0x7700, 0x7500}},
      {"rxvt Ctrl-PgUp Ctrl-PgDn", "\x1b[5^\x1b[6^", {0x8400, 0x7600}},
      {"rxvt Ctrl-F1 Shift-F12", "\x1b[11^\x1b[24$", {0x5E00, 0x8800}},
      {"rxvt Ctrl-Shift is Ctrl", "\x1b[23@", {0x8900}},
      {"rxvt Shift-F3 and Shift-F10", "\x1b[25~\x1b[34~", {0x5600, 0x5D00}},
      {"rxvt Alt-F1 (Esc prefix)", "\x1b\x1b[11~", {0x6800}},
      {"Linux F1-F5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      {"tmux keys", "\x1b[1~\x1b[4~\x1b[3~\x1b[1;5D", {0x4700, 0x4F00, 0x5300, 0x7300}},
  });
}

// The keypad in application mode sends the VT100 keypad's SS3 codes, with NumLock on as
// off: they type the PC keypad's characters, so numbers can be entered on it.
TEST(KeyDecoderTest, ApplicationKeypadTypesTheKeypadsCharacters) {
  // The words carry the keypad's scan codes, not the digit row's: Esc O q is 4F31h, the End key's
  // 4Fh with '1'. After an Alt prefix nothing at all comes out, not even the first Esc as a key.
  run_cases({
      {"digits 0-9",
       "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
       {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939}},
      {"point and Enter", "\x1bOn\x1bOM", {0x532E, 0xE00D}},
      {"+ - * /", "\x1bOk\x1bOm\x1bOj\x1bOo", {0x4E2B, 0x4A2D, 0x372A, 0xE02F}},
      {"VT100 comma and equals", "\x1bOl\x1bOX", {0x332C, 0x0D3D}},
      {"with a modifier: no key", "\x1bO5q\x1bO2M", {}},
      {"after an Alt prefix: no key", "\x1b\x1bOq", {}},
  });
}

// Esc joins the next byte only where that pair has an Alt keystroke; otherwise it is a key of its
// own and the byte is decoded as usual. With three Esc before [A, the first is a lone Esc, the
// second is Alt and the third opens the sequence, giving Up's 48h + 50h = 98h.
TEST(KeyDecoderTest, EscPrefixIsAltOrALoneEsc) {
  // A hex escape takes in every hex digit that follows, so the literals are split where 'a', 'A'
  // or a digit comes after \x1b.
  run_cases({
      {"Alt-a, Alt-A, Alt-z",
       "\x1b"
       "a\x1b"
       "A\x1bz",
       {0x1E00, 0x1E00, 0x2C00}},
      {"Alt-1, Alt-0",
       "\x1b"
       "1\x1b"
       "0",
       {0x7800, 0x8100}},
      {"Alt-minus, Alt-equals", "\x1b-\x1b=", {0x8200, 0x8300}},
      {"Alt-Backspace", "\x1b\x7f\x1b\x08", {0x0E00, 0x0E00}},
      {"Esc then Enter", "\x1b\r", {0x011B, 0x1C0D}},
      {"Esc then !", "\x1b!", {0x011B, 0x0221}},
      {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
      {"Esc then Alt-a",
       "\x1b\x1b"
       "a",
       {0x011B, 0x1E00}},
      {"three Esc then Up with Alt", "\x1b\x1b\x1b[A", {0x011B, 0x9800}},
      {"Esc O alone is Alt-O", "\x1bO", {0x1800}},
      {"Esc [ alone", "\x1b[", {0x011B, 0x1A5B}},
      {"Esc then UTF-8", "\x1b\xc3\xa9", {0x011B, 0x0082}},
  });
}

// A dropped sequence must leave no stray characters behind, yet the byte that breaks one off still
// counts: CR gives Enter, and a new Esc starts its own sequence. The huge parameter exceeds 32
// bits and must not wrap round to a known key number. Once a parameter has been read, the timeout
// drops the sequence, unlike a bare Esc [, which becomes two keys.
TEST(KeyDecoderTest, UnknownAndBrokenSequencesAreDroppedWhole) {
  run_cases({
      {"paste brackets", "\x1b[200~x\x1b[201~", {0x2D78}},
      {"device attributes", "\x1b[?1;2cq", {0x1071}},
      {"focus in", "\x1b[I", {}},
      {"unknown final", "\x1b[1;5X", {}},
      {"unknown number", "\x1b[99~", {}},
      {"cursor up by 2 is no key", "\x1b[2A", {}},
      {"three parameters", "\x1b[1;2;3A", {}},
      {"modifier out of range", "\x1b[1;99A", {}},
      {"huge parameter", "\x1b[99999999999999~", {}},
      {"intermediate byte", "\x1b[1 q", {}},
      {"unknown SS3", "\x1bOz", {}},
      {"broken by CR", "\x1b[1\r", {0x1C0D}},
      {"broken by Esc", "\x1b[1\x1b[A", {0x4800}},
      {"incomplete at timeout", "\x1b[1;", {}},
      {"Linux form with a number", "\x1b[[1A", {}},
  });
}

// A character beyond ASCII has scan code 00h and its code page 437 code below it, so e acute is
// 0082h. One that the set lacks gives no word instead of a substitute. The overlong forms C0 AF
// and E0 80 AF both spell '/', and must not type it. An ASCII byte that interrupts a character is
// kept, and only the broken part is lost.
TEST(KeyDecoderTest, Utf8CharactersBecomePcCharacters) {
  run_cases({
      {"e acute", "\xc3\xa9", {0x0082}},
      {"u umlaut, one half", "\xc3\xbc\xc2\xbd", {0x0081, 0x00AB}},
      {"light shade (3 bytes)", "\xe2\x96\x91", {0x00B0}},
      {"smiley is code 1", "\xe2\x98\xba", {0x0001}},
      {"euro sign: not in the set", "\xe2\x82\xac", {}},
      {"emoji (4 bytes): not in the set",
       "\xf0\x9f\x98\x80"
       "a",
       {0x1E61}},
      {"lone continuation",
       "\x80"
       "b",
       {0x3062}},
      {"overlong two bytes", "\xc0\xaf", {}},
      {"overlong three bytes", "\xe0\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"invalid lead", "\xff\xfe", {}},
      {"broken off by ASCII",
       "\xc3"
       "a",
       {0x1E61}},
      {"broken off at timeout", "\xe2\x96", {}},
  });
}

TEST(KeyDecoderTest, EveryAsciiRowCarriesItsCharacterAndAScanCode) {
  for (int b = 0; b < 128; ++b) {
    // Esc is the one ASCII byte that can open a sequence; the lone Esc case covers its word.
    if (b == 0x1B) continue;
    const Words w = test::decoded_keys(std::string(1, static_cast<char>(b)));
    // ASSERT stops here on an empty result, since the next lines read w[0].
    ASSERT_EQ(w.size(), 1u) << b;
    // A zero scan code would make the word look like one of a non-ASCII character. Even NUL has
    // one, 03h.
    EXPECT_NE(w[0] >> 8, 0) << b;
    // DEL is the one byte whose character changes: it types Backspace's 08h.
    const int expected_char = b == 0x7F ? 0x08 : b == 0 ? 0x00 : b;
    EXPECT_EQ(w[0] & 0xFF, expected_char) << b;
  }
}

// The PC keystroke words of the named keys, written from the BIOS's rules and not taken from
// the decoder's table: F1-F10 are 3Bh + i, with Shift 54h + i, Ctrl 5Eh + i, Alt 68h + i;
// F11/F12 85h/86h, Shift 87h/88h, Ctrl 89h/8Ah, Alt 8Bh/8Ch; the cursor block keeps its scan
// code with Shift (character 00h), has its own Ctrl codes and adds 50h with Alt.
struct KeyColumns {
  // The fields are filled by position in the braces below, so their order must stay plain, Shift,
  // Ctrl, Alt.
  std::uint16_t plain, shift, ctrl, alt;
};

// Gives the word with character 00h: 48h becomes 4800h. The cast is needed because the shift
// yields an int, which may not narrow inside the braces of a KeyColumns.
std::uint16_t scan(int code) { return static_cast<std::uint16_t>(code << 8); }

KeyColumns function_key(int i) {  // F1 is 0
  // F11 and F12 need their own bases because the older ranges have no room: Shift's 54h + 10 would
  // be 5Eh, already Ctrl-F1. Here i = 10 gives 85h, 87h, 89h and 8Bh.
  if (i >= 10)
    return {scan(0x85 + i - 10), scan(0x87 + i - 10), scan(0x89 + i - 10), scan(0x8B + i - 10)};
  return {scan(0x3B + i), scan(0x54 + i), scan(0x5E + i), scan(0x68 + i)};
}

// The Ctrl code follows no formula and so is passed in. For Up, 48h and 8Dh give 4800h, 4800h,
// 8D00h and 9800h.
KeyColumns cursor_key(int code, int ctrl) {
  return {scan(code), scan(code), scan(ctrl), scan(code + 0x50)};
}

KeyColumns expected_columns(host::NamedKey key) {
  using host::NamedKey;
  // There is no default, so a compiler can warn of a key without a case; at run time such a key
  // reaches the failure below.
  switch (key) {
    case NamedKey::up: return cursor_key(0x48, 0x8D);
    case NamedKey::down: return cursor_key(0x50, 0x91);
    case NamedKey::right: return cursor_key(0x4D, 0x74);
    case NamedKey::left: return cursor_key(0x4B, 0x73);
    case NamedKey::home: return cursor_key(0x47, 0x77);
    case NamedKey::end: return cursor_key(0x4F, 0x75);
    case NamedKey::ins: return cursor_key(0x52, 0x92);
    case NamedKey::del: return cursor_key(0x53, 0x93);
    case NamedKey::page_up: return cursor_key(0x49, 0x84);
    case NamedKey::page_down: return cursor_key(0x51, 0x76);
    case NamedKey::f1: return function_key(0);
    case NamedKey::f2: return function_key(1);
    case NamedKey::f3: return function_key(2);
    case NamedKey::f4: return function_key(3);
    case NamedKey::f5: return function_key(4);
    case NamedKey::f6: return function_key(5);
    case NamedKey::f7: return function_key(6);
    case NamedKey::f8: return function_key(7);
    case NamedKey::f9: return function_key(8);
    case NamedKey::f10: return function_key(9);
    case NamedKey::f11: return function_key(10);
    case NamedKey::f12: return function_key(11);
    // The key is itself Shift-Tab, so its four columns all equal Tab's Shift word.
    case NamedKey::back_tab: return {scan(0x0F), scan(0x0F), scan(0x0F), scan(0x0F)};
    // The keys with a character: Ctrl turns Enter's CR into LF and Backspace's BS into DEL;
    // Alt leaves the scan code alone (the keypad's Enter moves to A6h), as do Tab's Ctrl 94h
    // and Alt A5h.
    case NamedKey::tab: return {0x0F09, 0x0F00, 0x9400, 0xA500};
    case NamedKey::enter: return {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
    case NamedKey::keypad_enter: return {0xE00D, 0xE00D, 0xE00A, 0xA600};
    case NamedKey::escape: return {0x011B, 0x011B, 0x011B, 0x0100};
    case NamedKey::backspace: return {0x0E08, 0x0E08, 0x0E7F, 0x0E00};
  }
  // ADD_FAILURE does not leave the function; the zero words returned after it only complete the
  // call.
  ADD_FAILURE() << "no expected words for key " << static_cast<int>(key);
  return {};
}

TEST(KeystrokesTest, EveryNamedKeyHasTheBiosWords) {
  for (const host::NamedKeyRow& row : host::named_keys) {
    const KeyColumns key = expected_columns(row.key);
    EXPECT_EQ(row.plain, key.plain) << static_cast<int>(row.key);
    EXPECT_EQ(row.shift, key.shift) << static_cast<int>(row.key);
    EXPECT_EQ(row.ctrl, key.ctrl) << static_cast<int>(row.key);
    EXPECT_EQ(row.alt, key.alt) << static_cast<int>(row.key);
  }
}

TEST(KeystrokesTest, AltMovesOnlyTheDigitRow) {
  // 1 .. 0, minus and equals (scan codes 02h .. 0Dh) give 78h .. 83h; the keys around them
  // keep their scan codes.
  for (int s = 0x02; s <= 0x0D; ++s) EXPECT_EQ(host::alt_keystroke(s), scan(s + 0x76)) << s;
  // 01h and 0Eh lie just outside the moved range and catch a bound that is off by one. The others
  // are Q, A, Z and the space bar, from the rows below.
  for (const int s : {0x01, 0x0E, 0x10, 0x1E, 0x2C, 0x39}) {
    EXPECT_EQ(host::alt_keystroke(s), scan(s)) << s;
  }
}

// Every sequence row is reachable and takes the xterm modifiers to its key's words.
TEST(KeyDecoderTest, EverySequenceRowTakesTheModifiers) {
  for (const host::SequenceRow& row : host::key_sequences) {
    const KeyColumns key = expected_columns(row.key);
    // Some sequences carry a modifier without a parameter, as rxvt's Esc [ 11 ^ is already
    // Ctrl-F1. Their unmodified form must give that column, not the plain one.
    const std::uint16_t plain = row.implied == host::Implied::shift  ? key.shift
                                : row.implied == host::Implied::ctrl ? key.ctrl
                                                                     : key.plain;
    std::string intro = row.intro == host::Introducer::ss3 ? "\x1bO" : "\x1b[";
    if (row.intro == host::Introducer::csi_bracket) intro = "\x1b[[";
    // A number of 0 marks a row whose final byte alone names the key, so no digit may be sent.
    const std::string number = row.number ? std::to_string(row.number) : "";
    // Braces make a list of one word; parentheses would make that many zeros.
    EXPECT_EQ(test::decoded_keys(intro + number + row.final_byte), Words{plain})
        << intro + number + row.final_byte;
    // The Linux console form takes no parameters: a number in it drops the whole sequence.
    if (row.intro == host::Introducer::csi_bracket) continue;
    // The modifier is the second parameter, so a row without a number needs a 1 to hold the first
    // place: Left with Ctrl is Esc [ 1 ; 5 D, while F5 with Ctrl is Esc [ 15 ; 5 ~.
    const std::string lead = row.number ? number : "1";
    // A parameter adds to the implied modifier, and the stronger wins. Shift on an implied Ctrl
    // therefore stays Ctrl, while Ctrl and Alt give their own columns on every row.
    const struct {
      char m;
      std::uint16_t word;
    } mods[] = {{'2', row.implied == host::Implied::ctrl ? key.ctrl : key.shift},
                {'5', key.ctrl},
                {'3', key.alt}};
    for (const auto& m : mods) {
      const std::string seq = intro + lead + ";" + m.m + row.final_byte;
      EXPECT_EQ(test::decoded_keys(seq), Words{m.word}) << seq;
    }
  }
}

}  // namespace
