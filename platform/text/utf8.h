// Reading UTF-8 one sequence at a time, by the one rule that every text of the programs is
// checked by: the JSON they write, the metrics' labels and the printer identifiers. Header
// only, so that the device library writes its identifiers by it too.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the valid UTF-8 sequence at the start of text (which is not empty) and its
// code point; 0 when the first byte begins none (a stray continuation byte, an overlong form,
// a surrogate, a value past U+10FFFF, a sequence cut short).
inline std::size_t DecodeUtf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(at) & 0x3Fu);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The length of the valid UTF-8 sequence at the start of text (not empty); 0 when there is none.
inline std::size_t Utf8SequenceLength(std::string_view text) {
    char32_t codePoint = 0;
    return DecodeUtf8Sequence(text, codePoint);
}
