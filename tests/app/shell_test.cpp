/*
 * Draws three frames of a default App on a fake platform, then checks the page, the title and the
 * status text with its grey colour.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/update_frame.h"
#include "platform/fake_platform.h"

namespace quarvel {
namespace {

App test_app() {
  App app = default_app();
  // Set before the first frame, so update_frame never runs on the default platform.
  app.platform = std::make_shared<FakePlatform>();
  return app;
}

TEST(Shell, FreshAppShowsAnalysesPageDarkThemeAndStartStatus) {
  FrameDriver driver;
  App app = test_app();
  driver.frames(3, [&](FrameIO& io) { update_frame(app, io); });
  EXPECT_EQ(app.page, Page::Analyses);
  EXPECT_EQ(app.title, "Quarvel");
  ASSERT_NE(driver.find("Analyses"), nullptr);
  const DrawnItem* status = driver.find(std::string(START_STATUS));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->colour, (Rgba{152, 152, 157, 255}));
}

}  // namespace
}  // namespace quarvel
