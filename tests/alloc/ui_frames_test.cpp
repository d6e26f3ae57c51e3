// The window's UI takes no heap memory a frame in a match: the banner's boxes
// and texts are written into the lists of the frame before, and a label whose
// text changes (the clock) is parsed and laid out again in kept memory. Each
// kept-memory form gives what the form that returns a fresh copy gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define TQ_HEAP_COUNTER_COUNT_ONLY
#include "bench/heap_counter.h"
#include "engine/ads_sdk.h"
#include "engine/ui.h"
#include "gl/font.h"
#include "gl/overlays.h"

namespace tq {
namespace {

// Both forms of each call in this file get this one canvas, so two box lists that differ cannot
// owe it to the canvas size.
const glm::vec2 kCanvas(1920.0f, 1080.0f);

// Compares two lists field by field, so a new field of OverlayBox goes unchecked until it gets a
// line here. The function is void because ASSERT_EQ returns from the function it stands in.
void expect_same_boxes(const std::vector<draw::OverlayBox>& a,
                       const std::vector<draw::OverlayBox>& b) {
  // Must stop here on a mismatch: the loop runs to the size of a and would read past the end of a
  // shorter b.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].center, b[i].center) << i;
    EXPECT_EQ(a[i].size, b[i].size) << i;
    EXPECT_EQ(a[i].color, b[i].color) << i;
    EXPECT_EQ(a[i].radius, b[i].radius) << i;
    EXPECT_EQ(a[i].text, b[i].text) << i;
    EXPECT_EQ(a[i].font_size, b[i].font_size) << i;
    EXPECT_EQ(a[i].text_color, b[i].text_color) << i;
    EXPECT_EQ(a[i].bold, b[i].bold) << i;
    EXPECT_EQ(a[i].action, b[i].action) << i;
    EXPECT_EQ(a[i].focused, b[i].focused) << i;
  }
}

TEST(UiFrames, TheBannersBoxesAreWrittenIntoTheFrameBeforesLists) {
  ads::reset_for_tests();
  ads::Config config;
  config.delay_seconds = 0.0;
  ads::configure(config);
  ads::BannerView banner("ca-app-pub-3940256099942544/6300978111", ads::AdSize::smart_banner(),
                         ads::AdPosition::kBottom);
  banner.load_ad(ads::AdRequest{});
  // Pumps at most 30 frames of 1/60 s, half a second of SDK time, and stops at the frame that
  // brings the banner up.
  for (int i = 1; i <= 30 && !ads::current_banner(); ++i) ads::pump(i / 60.0);
  ASSERT_TRUE(ads::current_banner().has_value());

  // The lists held a full-screen ad's boxes before: they are written over.
  ads::OverlayInfo ad;
  ad.ad_unit_id = "a unit id long enough to live on the heap";
  std::vector<draw::OverlayBox> boxes = draw::overlay_boxes(ad, kCanvas);
  // This first write stays outside the count, so any room the banner's texts still need is made
  // here.
  draw::current_boxes(kCanvas, boxes);
  expect_same_boxes(boxes, draw::current_boxes(kCanvas));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, "Banner  ca-app-pub-3940256099942544/6300978111");

  // The count covers just the 60 in-place writes. The comparisons around it build fresh vectors,
  // which would add allocations of their own.
  const long long before = bench::heap_allocations();
  for (int frame = 0; frame < 60; ++frame) draw::current_boxes(kCanvas, boxes);
  EXPECT_EQ(bench::heap_allocations() - before, 0);
  expect_same_boxes(boxes, draw::current_boxes(kCanvas));

  // With the banner gone the in-place form must empty the list; otherwise the last frame's boxes
  // would stay on screen.
  banner.destroy();
  draw::current_boxes(kCanvas, boxes);
  EXPECT_TRUE(boxes.empty());
  ads::reset_for_tests();
}

void expect_same_runs(const std::vector<TextRun>& a, const std::vector<TextRun>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].is_icon, b[i].is_icon) << i;
    EXPECT_EQ(a[i].text, b[i].text) << i;
    EXPECT_EQ(a[i].icon_x, b[i].icon_x) << i;
    EXPECT_EQ(a[i].icon_w, b[i].icon_w) << i;
    EXPECT_EQ(a[i].icon_size, b[i].icon_size) << i;
    EXPECT_EQ(a[i].material, b[i].material) << i;
  }
}

void expect_same_layout(const draw::TextLayout& a, const draw::TextLayout& b) {
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.lines, b.lines);
  ASSERT_EQ(a.quads.size(), b.quads.size());
  for (size_t i = 0; i < a.quads.size(); ++i) {
    EXPECT_EQ(a.quads[i].min, b.quads[i].min) << i;
    EXPECT_EQ(a.quads[i].max, b.quads[i].max) << i;
    EXPECT_EQ(a.quads[i].uv_min, b.quads[i].uv_min) << i;
    EXPECT_EQ(a.quads[i].icon, b.quads[i].icon) << i;
    EXPECT_EQ(a.quads[i].line, b.quads[i].line) << i;
  }
}

// Texts a label shows one after the other, each parsed and laid out where the
// one before was.
struct ChangingText {
  const char* name;
  // Picks the way to the runs: true parses the markup, false puts the whole text into one plain
  // run.
  bool rich;
  // Shown in this order. When rich is set the first text must begin with an icon, because the test
  // checks the first run for one.
  std::vector<std::string> texts;
};

class ChangingLabel : public ::testing::TestWithParam<ChangingText> {};

TEST_P(ChangingLabel, IsParsedAndLaidOutAgainInKeptMemory) {
  const ChangingText& c = GetParam();
  const draw::Font* font = draw::default_font();
  ASSERT_NE(font, nullptr);
  const glm::vec2 box(400.0f, 120.0f);
  std::vector<TextRun> runs;
  draw::TextLayout layout;
  auto lay_out = [&](const std::string& text) {
    if (c.rich) {
      parse_rich_text(text, runs);
    } else {
      // Keeps the run that is already there, so assign can write into the room its string has from
      // longer texts.
      runs.resize(1);
      runs[0].text.assign(text);
    }
    draw::layout_text(*font, runs, 40.0f, false, TextAlign::kCenter, box, layout);
  };
  for (const std::string& text : c.texts) lay_out(text);  // the lists grow to the longest
  // Goes back to the first text because the last one may have no icon: "no icon at all" would fail
  // the check below.
  lay_out(c.texts.front());
  if (c.rich) EXPECT_TRUE(runs.front().is_icon) << "the markup names an icon";
  for (const std::string& text : c.texts) {
    lay_out(text);
    if (c.rich) expect_same_runs(runs, parse_rich_text(text));
    expect_same_layout(layout,
                       draw::layout_text(*font, runs, 40.0f, false, TextAlign::kCenter, box));
  }
  // Counting starts after each text has been laid out at least twice. Five rounds of the four
  // clock texts make 20 layouts, and none may allocate.
  const long long before = bench::heap_allocations();
  for (int round = 0; round < 5; ++round)
    for (const std::string& text : c.texts) lay_out(text);
  EXPECT_EQ(bench::heap_allocations() - before, 0);
}

// The cases change length and shape: "108:59" shrinks to "9:07", a wrapped text turns into one
// word, and one icon becomes two and then none.
INSTANTIATE_TEST_SUITE_P(
    UiFrames, ChangingLabel,
    ::testing::Values(
        ChangingText{"AClock", false, {"108:59", "108:58", "9:07", "0:00"}},
        ChangingText{"WrappedLines",
                     false,
                     {"a message long enough to wrap onto a second line of the box",
                      "short", "two\nlines"}},
        ChangingText{"IconsAndText",
                     true,
                     {"<quad x=0 y=0 width=0.25 height=0.25 size=-70> 1,250",
                      "<quad x=0.25 y=0 width=0.25 height=0.25> 0/16 <quad x=0 y=0.5 "
                      "width=0.25 height=0.25>",
                      "no icon at all"}}),
    [](const ::testing::TestParamInfo<ChangingText>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq
