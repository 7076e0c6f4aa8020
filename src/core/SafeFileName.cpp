#include "SafeFileName.h"

namespace nimbrel {

std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else return 0;
    if (length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

std::string ValidUtf8(const std::string& text) {
    std::string valid;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = Utf8SequenceLength(std::string_view(text).substr(at))) {
            valid.append(text, at, length);
            at += length;
        } else {
            valid += "\xEF\xBF\xBD";  // U+FFFD
            ++at;
        }
    }
    return valid;
}

std::string SafeFileName(const std::string& suggested) {
    std::string name = ValidUtf8(suggested);
    // Only the last part of a path; a backslash is as much a separator to
    // the system that sent the name.
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    std::string clean;
    for (unsigned char c : name) clean += (c < 0x20 || c == 0x7f) ? '_' : static_cast<char>(c);
    const auto first = clean.find_first_not_of(". \t");
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
    if (clean.size() > 255) {
        // Cut on a character boundary, keeping the extension where it fits.
        const auto dot = clean.rfind('.');
        std::string extension = dot != std::string::npos && clean.size() - dot <= 16 ? clean.substr(dot) : "";
        std::string stem = clean.substr(0, 255 - extension.size());
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0) stem.pop_back();
        clean = stem + extension;
    }
    return clean.empty() ? "download" : clean;
}

}  // namespace nimbrel
