/*
 * Both functions work on bytes, not characters: a two-byte UTF-8 letter becomes two question marks
 * or two \xHH escapes.
 */
#include "platform/text/printable_text.h"

std::string PrintableText(const std::string& text) {
    std::string printable = text;
    for (char& c : printable) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return printable;
}

std::string EscapedText(const std::string& text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c >= 0x20 && c <= 0x7E) {
            escaped += c;
            continue;
        }
        // Made unsigned first, since a negative char would index outside the digit table; 0xE9
        // gives \xe9.
        const auto byte = static_cast<unsigned char>(c);
        escaped += "\\x";
        escaped += kHexDigits[byte >> 4];
        escaped += kHexDigits[byte & 0x0F];
    }
    return escaped;
}
