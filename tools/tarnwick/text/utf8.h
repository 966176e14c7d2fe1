// UTF-8 decoding: the one decoder of the program, shared by the escaping
// of text for a terminal and the Windows platform layer's conversion to
// UTF-16. A pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick::utf8 {

// The well-formed UTF-8 sequence that begins `text` (not empty): returns
// its length in bytes (1 to 4) and stores its code point in `point`; or
// returns 0, leaving `point` unspecified, when the bytes there begin no
// such sequence: a stray continuation byte, a byte that begins no sequence
// (0xC0, 0xC1, 0xF5 to 0xFF), a sequence cut short, an overlong form, an
// encoded surrogate, or a code point above U+10FFFF.
std::size_t Decode(std::string_view text, char32_t& point);

}  // namespace tarnwick::utf8
