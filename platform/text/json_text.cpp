/*
 * Writes text as a quoted JSON string, decoding one UTF-8 sequence at a time and choosing whether
 * to copy, escape or replace it.
 */
#include "platform/text/json_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool WrittenAsEscape(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8Sequence(text, codePoint);
        if (length == 0) {
            out += kReplacement;
            // Decoding resumes at the very next byte, so a three-byte sequence cut after two bytes
            // gives two replacement characters.
            text.remove_prefix(1);
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(codePoint);
        } else if (WrittenAsEscape(codePoint)) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(codePoint));
            out += escape;
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    out += '"';
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}
