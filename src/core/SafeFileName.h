#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text);

// The text with every byte that is not part of well-formed UTF-8 replaced
// by U+FFFD.
std::string ValidUtf8(const std::string& text);

// A file name that stays where it is put: no directory parts, no leading
// dot (a hidden file, or ".."), no control characters, at most 255 bytes;
// "download" when nothing is left.
std::string SafeFileName(const std::string& suggested);

}  // namespace nimbrel
