// Identifiers of the dialog templates, of the program's icon and of the controls the code
// addresses: the templates in res/ are built with them, and the windows in ui/ find their
// controls by them.
#pragma once

#include <array>
#include <cstddef>

constexpr int kAboutTemplateId = 100;
constexpr int kMainTemplateId = 102;
constexpr int kProgressTemplateId = 103;
constexpr int kProgramIconId = 128;

constexpr int kDownloadButtonId = 1000;
constexpr int kProgressBarId = 1003;
constexpr int kPercentTextId = 1004;
constexpr int kMessageLineId = 1005;
constexpr int kBeforeFieldId = 1020;
constexpr int kAfterFieldId = 1021;

// A positive identifier in decimal, zero-terminated, as a template's icon control names its
// icon resource.
template <int id>
constexpr auto DecimalIdentifier() {
    static_assert(id > 0);
    constexpr std::size_t digits = [] {
        std::size_t count = 0;
        for (int rest = id; rest > 0; rest /= 10) {
            ++count;
        }
        return count;
    }();
    std::array<char, digits + 1> text{};
    int rest = id;
    for (std::size_t i = digits; i > 0; --i) {
        text[i - 1] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return text;
}

inline constexpr auto kProgramIconName = DecimalIdentifier<kProgramIconId>();
