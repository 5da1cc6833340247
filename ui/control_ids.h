// Identifiers of the dialog templates and of the controls the code addresses.
#pragma once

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
