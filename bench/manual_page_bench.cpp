// One frame of the whole window on the Manual page, drawn headless with the
// frame driver: the section is cut afresh from the carried text every frame,
// and its pictures come from the texture cache after the first frame. The
// section with the most pictures (9. Step 5: Mass balance, eight) and the
// Methods page.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.h"
#include "app/pages/reference/manual_text.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"

namespace quarvel {
namespace {

void page_frames(benchmark::State& state, Page page) {
  FrameDriver driver(ImVec2(1280, 760));
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.page = page;
  app.manual_section = manual_section_containing(manual_sections(), "Mass balance");
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(3, ui);
  for (auto _ : state) driver.frame(ui);
}

void BM_ManualPageFrame(benchmark::State& state) { page_frames(state, Page::Manual); }
void BM_MethodsPageFrame(benchmark::State& state) { page_frames(state, Page::Methods); }

// Cutting the whole manual into its sections, as every Manual frame does.
void BM_ManualSections(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(manual_sections());
}

BENCHMARK(BM_ManualPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MethodsPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManualSections)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarvel
