// Text from an archive or the command line made safe for a terminal.
//
// A name in a message could otherwise steer the terminal it is printed on:
// clear the screen, move the cursor, paint a line of its own. Control
// characters are therefore written as escapes ("\x1b"): the bytes below
// 0x20, 0x7F, and the C1 controls U+0080 to U+009F, both as UTF-8 (each of
// the two bytes escaped) and as bytes 0x80 to 0x9F that belong to no UTF-8
// sequence. Everything else, other invalid bytes included, is kept as it
// is, so a printable name reads exactly as it was given.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

std::string EscapeControls(std::string_view text);

}  // namespace tarnwick
