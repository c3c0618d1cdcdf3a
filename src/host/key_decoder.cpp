#include "host/key_decoder.h"

#include "host/cp437.h"

namespace host {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint16_t esc_word = ascii_keys[esc];
constexpr std::uint16_t parameter_limit = 9999;  // larger numbers name no key

const SequenceRow* find_sequence(Introducer intro, char final_byte, std::uint16_t number) {
  for (const SequenceRow& row : key_sequences) {
    if (row.intro == intro && row.final_byte == final_byte && row.number == number) return &row;
  }
  return nullptr;
}

// The keypad key of an application-mode SS3 final; 0 when it is none.
std::uint16_t keypad_word(std::uint8_t final_byte) {
  for (const KeypadRow& row : keypad_keys) {
    if (row.final_byte == static_cast<char>(final_byte)) return row.word;
  }
  return 0;
}

// What the final byte of a ~ family sequence says about the modifiers (rxvt).
struct TildeFinal {
  char final_byte;
  bool shift, ctrl;
};
constexpr TildeFinal tilde_finals[] = {
    {'~', false, false}, {'$', true, false}, {'^', false, true}, {'@', true, true}};

const TildeFinal* find_tilde_final(std::uint8_t final_byte) {
  for (const TildeFinal& f : tilde_finals) {
    if (f.final_byte == static_cast<char>(final_byte)) return &f;
  }
  return nullptr;
}

}  // namespace

KeyWords KeyDecoder::feed(std::uint8_t byte) {
  KeyWords out;
  switch (state_) {
    case State::ground: ground_byte(byte, out); break;
    case State::escape: escape_byte(byte, out); break;
    case State::sequence: sequence_byte(byte, out); break;
    case State::utf8: utf8_byte(byte, out); break;
    case State::multi_byte: multi_byte(byte, out); break;
  }
  return out;
}

KeyWords KeyDecoder::timeout() {
  KeyWords out;
  if (state_ == State::escape) {
    if (held_esc_) out.push(esc_word);
    out.push(esc_word);
  } else if (state_ == State::sequence && sequence_length_ == 0) {
    // Esc O alone is Alt-O; Esc [ alone is an Esc and a [ (Alt-[ has no keystroke here).
    if (held_esc_) out.push(esc_word);
    if (intro_ == Introducer::ss3) {
      out.push(alt_byte_keystroke('O'));
    } else {
      out.push(esc_word);
      out.push(ascii_keys['[']);
    }
  }
  // Any other incomplete sequence or character is dropped whole.
  reset();
  return out;
}

void KeyDecoder::ground_byte(std::uint8_t byte, KeyWords& out) {
  state_ = State::ground;
  held_esc_ = false;
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte < 0x80) {
    out.push(ascii_keys[byte]);
  } else if (charset_ != nullptr && charset_->kind() == CharsetKind::single_byte) {
    std::uint8_t code = 0;
    const char32_t code_point = charset_->byte_code_point(byte);
    if (code_point != 0 && cp437_from_unicode(code_point, code)) out.push(code);
  } else if (charset_ != nullptr && charset_->kind() == CharsetKind::multi_byte) {
    character_length_ = 0;
    multi_byte(byte, out);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // A UTF-8 lead byte. The range allowed for the second byte rules out overlong forms,
    // surrogates and code points past U+10FFFF.
    state_ = State::utf8;
    next_low_ = 0x80;
    next_high_ = 0xBF;
    if (byte < 0xE0) {
      continuation_left_ = 1;
      code_point_ = byte & 0x1Fu;
    } else if (byte < 0xF0) {
      continuation_left_ = 2;
      code_point_ = byte & 0x0Fu;
      if (byte == 0xE0) next_low_ = 0xA0;
      if (byte == 0xED) next_high_ = 0x9F;
    } else {
      continuation_left_ = 3;
      code_point_ = byte & 0x07u;
      if (byte == 0xF0) next_low_ = 0x90;
      if (byte == 0xF4) next_high_ = 0x8F;
    }
  }
  // 80h..C1h and F5h..FFh begin no character: dropped.
}

void KeyDecoder::utf8_byte(std::uint8_t byte, KeyWords& out) {
  if (byte < next_low_ || byte > next_high_) {
    ground_byte(byte, out);  // the character broke off: drop it, the byte starts afresh
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  next_low_ = 0x80;
  next_high_ = 0xBF;
  if (--continuation_left_ > 0) return;
  state_ = State::ground;
  std::uint8_t code = 0;
  // A character typed with no key of its own arrives as the BIOS gives a keypad Alt code:
  // scan code 0 with the character.
  if (cp437_from_unicode(code_point_, code)) out.push(code);
}

void KeyDecoder::multi_byte(std::uint8_t byte, KeyWords& out) {
  if (character_length_ > 0 && (byte < 0x20 || byte == 0x7F)) {
    ground_byte(byte, out);  // a control byte breaks the character off and counts as itself
    return;
  }
  character_[character_length_++] = byte;
  char32_t code_point = 0;
  switch (charset_->decode(character_.data(), character_length_, code_point)) {
    case Charset::Decoded::complete: {
      state_ = State::ground;
      std::uint8_t code = 0;
      if (cp437_from_unicode(code_point, code)) out.push(code);
      return;
    }
    case Charset::Decoded::incomplete:
      state_ = State::multi_byte;
      if (character_length_ < character_.size()) return;
      break;  // longer than any character: dropped
    case Charset::Decoded::invalid:
      // The bytes before the last are dropped whole; the last may begin a character.
      if (character_length_ > 1) {
        ground_byte(byte, out);
        return;
      }
      break;
  }
  state_ = State::ground;
}

void KeyDecoder::escape_byte(std::uint8_t byte, KeyWords& out) {
  if (byte == esc) {
    // Esc Esc: the first may be the Alt prefix of what follows, or a lone Esc.
    if (held_esc_) out.push(esc_word);
    held_esc_ = true;
    return;
  }
  if (byte == '[') {
    start_sequence(Introducer::csi);
    return;
  }
  if (byte == 'O') {
    start_sequence(Introducer::ss3);
    return;
  }
  if (held_esc_) out.push(esc_word);
  if (const std::uint16_t alt = alt_byte_keystroke(byte)) {
    out.push(alt);
    held_esc_ = false;
    state_ = State::ground;
    return;
  }
  // No Alt keystroke for this key: a lone Esc, then the key itself.
  out.push(esc_word);
  ground_byte(byte, out);
}

void KeyDecoder::start_sequence(Introducer intro) {
  state_ = State::sequence;
  intro_ = intro;
  malformed_ = false;
  param_count_ = 0;
  params_ = {};
  sequence_length_ = 0;
}

void KeyDecoder::sequence_byte(std::uint8_t byte, KeyWords& out) {
  if (intro_ == Introducer::csi && sequence_length_ == 0 && byte == '[') {
    intro_ = Introducer::csi_bracket;  // the Linux console's function keys: Esc [ [ A
    sequence_length_ = 1;
    return;
  }
  if (sequence_length_ < 255) ++sequence_length_;
  if (byte >= '0' && byte <= '9') {
    if (intro_ == Introducer::csi_bracket) malformed_ = true;
    if (param_count_ == 0) param_count_ = 1;
    if (param_count_ <= params_.size()) {
      std::uint16_t& p = params_[param_count_ - 1u];
      p = static_cast<std::uint16_t>(p * 10 + (byte - '0'));
      if (p > parameter_limit) p = parameter_limit;
    }
  } else if (byte == ';') {
    param_count_ = static_cast<std::uint8_t>(param_count_ == 0 ? 2 : param_count_ + 1);
    if (param_count_ > params_.size()) {
      malformed_ = true;
      param_count_ = static_cast<std::uint8_t>(params_.size() + 1);
    }
  } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
    finish_sequence(byte, out);
  } else if (byte >= 0x20 && byte <= 0x3F) {
    malformed_ = true;  // sub-parameters, private markers, intermediates: no key of ours
  } else {
    ground_byte(byte, out);  // a control or non-ASCII byte breaks the sequence off
  }
}

void KeyDecoder::finish_sequence(std::uint8_t final_byte, KeyWords& out) {
  const bool alt_prefix = held_esc_;
  state_ = State::ground;
  held_esc_ = false;
  if (malformed_) return;

  const SequenceRow* row = nullptr;
  std::uint16_t modifier = 1;  // the xterm parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8
  bool shift = false, ctrl = false;
  const TildeFinal* tilde = intro_ == Introducer::csi ? find_tilde_final(final_byte) : nullptr;
  if (tilde) {
    if (param_count_ == 0) return;
    if (param_count_ == 2) modifier = params_[1];
    row = find_sequence(intro_, '~', params_[0]);
    shift = tilde->shift;
    ctrl = tilde->ctrl;
  } else {
    // Letter finals take no key number, or 1 before a modifier (Esc [ 1 ; 5 D). SS3 also
    // comes with the modifier alone (Esc O 5 P).
    if (param_count_ == 2) {
      if (params_[0] > 1) return;
      modifier = params_[1];
    } else if (param_count_ == 1) {
      if (intro_ == Introducer::ss3) {
        modifier = params_[0];
      } else if (params_[0] != 1) {
        return;
      }
    }
    row = find_sequence(intro_, static_cast<char>(final_byte), 0);
    if (!row && intro_ == Introducer::ss3) {
      // A keypad key in application mode; with a modifier or an Alt prefix it names none.
      const std::uint16_t keypad = keypad_word(final_byte);
      if (keypad != 0 && modifier == 1 && !alt_prefix) out.push(keypad);
      return;
    }
  }
  if (!row || modifier < 1 || modifier > 16) return;

  const unsigned bits = modifier - 1u;
  shift = shift || (bits & 1u) || row->implied == Implied::shift;
  ctrl = ctrl || (bits & 4u) || row->implied == Implied::ctrl;
  const bool alt = alt_prefix || (bits & 2u) || (bits & 8u);
  const NamedKeyRow& key = named_key(row->key);
  out.push(alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain);
}

}  // namespace host
