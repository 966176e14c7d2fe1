// Text from an archive or the command line made safe for a terminal.
//
// A name in a message could otherwise steer the terminal it is printed on
// (clear the screen, move the cursor, paint a line of its own), show itself
// in another order than its bytes (bidirectional controls), or make the
// output something other than UTF-8. What is not a printable character is
// therefore written as escapes, one "\xNN" (two lowercase hexadecimal
// digits) per byte:
// - the control bytes below 0x20, and 0x7F;
// - every byte that belongs to no well-formed UTF-8 sequence: stray
//   continuation bytes, 0xC0, 0xC1 and 0xF5 to 0xFF, a sequence cut short,
//   overlong forms, surrogates (U+D800 to U+DFFF) and code points above
//   U+10FFFF;
// - each byte of the UTF-8 form of the C1 controls (U+0080 to U+009F), the
//   bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
//   U+2066 to U+2069) and the line and paragraph separators (U+2028,
//   U+2029).
// Everything else, the backslash included, is kept as it is, so a printable
// name reads exactly as it was given, and the result is valid UTF-8.
// Escaping an escaped text changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

std::string EscapeControls(std::string_view text);

}  // namespace tarnwick
