/*
 * Masks a copy in place; bytes from 0x80 up are caught whether char is signed (below 0x20) or
 * unsigned (above 0x7E).
 */
#include "platform/printable_text.h"

std::string PrintableText(const std::string& text) {
    std::string printable = text;
    for (char& c : printable) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return printable;
}
