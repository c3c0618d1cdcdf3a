// Run-time errors as raised: the message codes, their texts, and raise_error. This is the part
// of the run-time that every layer above the host may use; what becomes of an error that is
// raised (the entry statement's error trap, or a report and the exit sequence at the program's
// top level) is decided above, by whoever catches it.
#pragma once

#include <cstdint>
#include <string_view>

namespace errors {

// Message codes: high byte the class, low byte the number.
namespace code {
inline constexpr std::uint16_t illegal_function_call = 0x1005;
inline constexpr std::uint16_t overflow = 0x1006;
inline constexpr std::uint16_t out_of_memory = 0x1007;
inline constexpr std::uint16_t subscript_out_of_range = 0x1009;
inline constexpr std::uint16_t duplicate_definition = 0x100A;
inline constexpr std::uint16_t division_by_zero = 0x100B;
inline constexpr std::uint16_t type_mismatch = 0x100D;
inline constexpr std::uint16_t file_not_found = 0x1035;
inline constexpr std::uint16_t device_io_error = 0x1039;
inline constexpr std::uint16_t disk_full = 0x103D;
inline constexpr std::uint16_t input_past_end = 0x103E;
inline constexpr std::uint16_t too_many_files = 0x1043;
inline constexpr std::uint16_t permission_denied = 0x1046;
inline constexpr std::uint16_t path_not_found = 0x104C;
inline constexpr std::uint16_t unprintable_error = 0x10FF;
inline constexpr std::uint16_t redo_from_start = 0x8000;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t user_break = 0x800D;
inline constexpr std::uint16_t initialization_error = 0x9801;
inline constexpr std::uint16_t startup_out_of_memory = 0x9802;
inline constexpr std::uint16_t dos_memory_arena_error = 0x9803;
inline constexpr std::uint16_t far_heap_corrupt = 0x9804;
inline constexpr std::uint16_t fatal_base = 0x9A00;    // + n: "R60nn" and its explanation
inline constexpr std::uint16_t fatal_prefix = 0x9AFF;  // CR LF "run-time error "
}  // namespace code

// Report classes (the high byte of a message code).
inline constexpr std::uint8_t startup_class = 0x98;
inline constexpr std::uint8_t fatal_class = 0x9A;
inline constexpr std::uint8_t message_class(std::uint16_t code) {
  return static_cast<std::uint8_t>(code >> 8);
}

// What raise_error throws: the message code, an error number alone already taken as class
// 10h. The point of failure is the run's: the call site that is current where it is caught.
struct RunError {
  std::uint16_t code;
};

// Raises the error; a code whose high byte is 0 is taken as class 10h. Does not return.
[[noreturn]] void raise_error(std::uint16_t code);

// The text of a message code; a code missing from the table gives "Unprintable error".
std::string_view message_text(std::uint16_t code);

}  // namespace errors
