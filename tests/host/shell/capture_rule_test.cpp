#include <gtest/gtest.h>

#include "shell/capture_rule.h"

namespace varu {
namespace {

TEST(CaptureRule, GrantsTheCameraAloneToTheApplicationInMain) {
  struct Case {
    const char* name;
    const char* window;
    const char* page;
    platform::CaptureRequest request;
    bool allowed;
  };
  const char* const app = "varu://localhost/index.html";
  const Case cases[] = {
      {"camera, main, own page", "main", app, {.camera = true}, true},
      {"camera on another page of the app", "main", "varu://localhost/?codigo=1", {.camera = true}, true},
      {"microphone alone", "main", app, {.microphone = true}, false},
      {"camera with the microphone", "main", app, {.camera = true, .microphone = true}, false},
      {"screen", "main", app, {.screen = true}, false},
      {"camera with the screen", "main", app, {.camera = true, .screen = true}, false},
      {"nothing asked", "main", app, {}, false},
      {"the customer display", "cliente", app, {.camera = true}, false},
      {"another window", "mainx", app, {.camera = true}, false},
      {"another origin", "main", "https://localhost/index.html", {.camera = true}, false},
      {"a look-alike host", "main", "varu://localhost.example/index.html", {.camera = true}, false},
      {"no page", "main", "", {.camera = true}, false},
      {"a blank frame", "main", "about:blank", {.camera = true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(captureAllowed(c.window, "main", c.page, c.request), c.allowed) << c.name;
}

}  // namespace
}  // namespace varu
