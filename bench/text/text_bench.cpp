// Cost of the text utilities on the calculator's display and the calendar's date texts.
#include <benchmark/benchmark.h>

#include <string>

#include "text/date_format.h"
#include "text/digits.h"
#include "text/mask_format.h"

namespace {

// One settings value for every benchmark, built before each timing loop so that only the
// formatting call is timed.
text::TextSettings PresetSettings() {
  text::TextSettings settings;
  settings.decimalSeparator = '\'';
  settings.thousandsSeparator = '.';
  settings.DateSeparator = '/';
  settings.DateOrder = "DMA";
  return settings;
}

void BM_MaskFormatDisplayTwoDecimals(benchmark::State& state) {
  text::TextSettings settings = PresetSettings();
  double value = 1234567.89;
  for (auto _ : state) {
    // DoNotOptimize keeps each returned text in use, so the call cannot be dropped as dead code.
    benchmark::DoNotOptimize(text::MaskFormat(settings, "-ZZ,ZZZ,ZZZ,ZZZ,ZZ9.99", value));
  }
}
BENCHMARK(BM_MaskFormatDisplayTwoDecimals);

void BM_MaskFormatDisplayNoPoint(benchmark::State& state) {
  text::TextSettings settings = PresetSettings();
  // A negative whole number against a mask with no decimal point, unlike the positive fractional
  // value above.
  double value = -987654321;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text::MaskFormat(settings, "-Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9", value));
  }
}
BENCHMARK(BM_MaskFormatDisplayNoPoint);

void BM_FormatDate(benchmark::State& state) {
  text::TextSettings settings = PresetSettings();
  // Packed once, outside the loop, so the packing is not part of the timed cost.
  const std::string date = text::PackDigits("20240315");
  const auto style = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(text::FormatDate(settings, date, style, "dma", "CAT"));
  }
}
// Two runs, with style 0 and style 2, which state.range(0) hands to FormatDate.
BENCHMARK(BM_FormatDate)->Arg(0)->Arg(2);

}  // namespace
