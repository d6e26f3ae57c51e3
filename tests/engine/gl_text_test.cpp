// The window's drawing data that needs no device: the font atlas and text
// layout, the icon atlas, and the advertising overlay's boxes and taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/ads_sdk.h"
#include "engine/ui.h"
#include "gl/font.h"
#include "gl/overlays.h"
#include "test_context.h"
#include "ui/ui_internal.h"

namespace tq {
namespace {

// ADD_FAILURE only records the failure and carries on, so a missing font needs the abort: a
// reference has to be returned and there is nothing to bind it to. This ends the whole test
// program, not one test.
const draw::Font& font() {
  const draw::Font* f = draw::default_font();
  if (!f) {
    ADD_FAILURE() << "DejaVu Sans is missing";
    std::abort();
  }
  return *f;
}

// Wraps the string in a single run with its flag off, so layout tests can skip parse_rich_text and
// its markup.
std::vector<TextRun> plain(const std::string& s) {
  return {TextRun{false, s}};
}

TEST(FontAtlas, BakesEverySpanishCharacterInBothWeights) {
  // The loop runs over code points, not bytes; walking the string itself would split each of these
  // characters into two or more pieces.
  for (uint32_t cp : draw::decode_utf8("ñÑáéíóúÁÉÍÓÚüÜ¡¿€ºª«»")) {
    for (bool bold : {false, true}) {
      EXPECT_TRUE(font().has_glyph(cp, bold)) << std::hex << cp << (bold ? " bold" : "");
      // has_glyph is asked first because glyph() answers with the question mark for a character it
      // lacks, and that one would pass the checks below.
      const draw::Glyph& g = font().glyph(cp, bold);
      EXPECT_TRUE(g.visible) << std::hex << cp;
      EXPECT_GT(g.advance, 0.2f) << std::hex << cp;
      EXPECT_GT(g.uv_max.x, g.uv_min.x);
    }
  }
  // Accented capitals reach above plain ones; the inverted marks hang below the baseline.
  EXPECT_GT(font().glyph(U'Á', false).max.y, font().glyph(U'A', false).max.y);
  // Glyph boxes have y pointing up, so the smaller min.y is the lower one.
  EXPECT_LT(font().glyph(U'¿', false).min.y, font().glyph(U'?', false).min.y);
}

TEST(FontAtlas, AGlyphTheFontLacksComesOutAsAQuestionMark) {
  const draw::Glyph& missing = font().glyph(0x4E2D, false);  // a CJK ideograph
  const draw::Glyph& q = font().glyph('?', false);
  // The same corner in the atlas and the same advance mean the same drawing with the same spacing.
  // Comparing values, not addresses, leaves the font free to store the fallback as it likes.
  EXPECT_EQ(missing.uv_min, q.uv_min);
  EXPECT_EQ(missing.advance, q.advance);
}

TEST(FontAtlas, TheAtlasHoldsDistanceFieldsNotBlanks) {
  const auto& a = font().atlas();
  // The atlas has one byte per texel. The shares below are fractions of this size, so a wrong size
  // ends the test here.
  ASSERT_EQ(a.size(),
            static_cast<size_t>(font().atlas_width()) * static_cast<size_t>(font().atlas_height()));
  const size_t inside = static_cast<size_t>(
      std::count_if(a.begin(), a.end(), [](uint8_t v) { return v >= draw::Font::kSdfEdge; }));
  // Between 2% and 50% of the texels must lie inside a letter. A blank atlas gives 0 and a filled
  // one gives all of them, so both fail.
  EXPECT_GT(inside, a.size() / 50);
  EXPECT_LT(inside, a.size() / 2);
}

// The atlas a start reads back is the one a bake makes; a file from other fonts, other
// settings or cut short is left alone and the font is baked instead.
TEST(FontAtlas, AKeptAtlasReadsBackAsBakedAndOnlyForItsOwnKey) {
  const std::string dir = "/usr/share/fonts/truetype/dejavu/";
  const std::string regular = dir + "DejaVuSans.ttf", bold = dir + "DejaVuSans-Bold.ttf";
  // Zero is the key's failure value, returned when a font file can't be found, so a real key must
  // differ from it.
  const uint64_t key = draw::Font::bake_key(regular, bold);
  ASSERT_NE(key, 0u);
  // The order of the two files counts: with the weights swapped the key changes, and an atlas
  // baked one way round is not taken for the other.
  EXPECT_NE(draw::Font::bake_key(bold, regular), key);
  EXPECT_EQ(draw::Font::bake_key(regular, dir + "missing.ttf"), 0u);
  draw::Font baked;
  std::string error;
  ASSERT_TRUE(baked.load(regular, bold, error)) << error;
  const std::string path = ::testing::TempDir() + "font_atlas_test.bin";
  // The key is given to save and again to read, which refuses the file when the two differ.
  ASSERT_TRUE(baked.save(path, key));

  draw::Font kept;
  ASSERT_TRUE(kept.read(path, key));
  // Everything is compared exactly, floats too, because reading restores stored values and
  // computes nothing anew that could round differently.
  EXPECT_EQ(kept.atlas(), baked.atlas());
  EXPECT_EQ(kept.atlas_width(), baked.atlas_width());
  EXPECT_EQ(kept.atlas_height(), baked.atlas_height());
  EXPECT_EQ(kept.line_height(), baked.line_height());
  EXPECT_EQ(kept.ascent(), baked.ascent());
  for (uint32_t cp : draw::Font::charset()) {
    for (bool b : {false, true}) {
      const draw::Glyph& g = kept.glyph(cp, b);
      const draw::Glyph& want = baked.glyph(cp, b);
      // Compared as well as the glyphs, since a character lost on the way would otherwise come
      // back as a question mark without saying so.
      EXPECT_EQ(kept.has_glyph(cp, b), baked.has_glyph(cp, b)) << cp;
      EXPECT_EQ(g.uv_min, want.uv_min) << cp;
      EXPECT_EQ(g.max, want.max) << cp;
      EXPECT_EQ(g.advance, want.advance) << cp;
      EXPECT_EQ(g.visible, want.visible) << cp;
    }
  }
  // The fallback for unknown characters has to work after a read just as after a bake.
  EXPECT_EQ(kept.glyph(0x4E2D, false).uv_min, baked.glyph('?', false).uv_min);

  draw::Font other;
  // One more than the right key stands in for an atlas made from other fonts or settings.
  EXPECT_FALSE(other.read(path, key + 1));
  EXPECT_FALSE(other.read(path + ".none", key));
  std::string bytes;
  {
    // The inner block closes the reading stream before the same path is opened again for writing.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next read. Just the last byte is dropped, so it is the length that must give
  // the file away.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 1);
  EXPECT_FALSE(other.read(path, key));
  // After three refused reads the font must still count as not loaded, so that a caller knows to
  // bake.
  EXPECT_FALSE(other.loaded());
  std::remove(path.c_str());
}

TEST(Utf8, DecodesAndReplacesBrokenSequences) {
  // Good sequences join their payload bits: C3 B1 gives 3 * 64 + 0x31 = 0xF1. In a broken one each
  // bad byte becomes its own U+FFFD and decoding resumes at the next byte, so ED A0 80 gives three
  // and the y after FF survives.
  struct Case {
    std::string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"a\xC3\xB1", {'a', 0xF1}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x8E\xAE", {0x1F3AE}},
      {"\xC3", {0xFFFD}},                          // cut short
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
      {"x\xFFy", {'x', 0xFFFD, 'y'}},
  };
  for (const Case& c : cases) EXPECT_EQ(draw::decode_utf8(c.in), c.out) << c.in;
}

TEST(TextLayout, WrapsBetweenWordsInsideTheBox) {
  // The box is centred on the origin, so a width of 260 runs from -130 to 130.
  const auto lay = draw::layout_text(font(), plain("uno dos tres cuatro cinco"), 40.0f, false,
                                     TextAlign::kLeft, {260.0f, 400.0f});
  EXPECT_GE(lay.lines, 2);
  // A glyph's box includes the distance field's margin, which may stick out a little.
  for (const auto& q : lay.quads) {
    EXPECT_GE(q.min.x, -130.0f - 10.0f);
    EXPECT_LE(q.max.x, 130.0f + 10.0f);
  }
  // Without wrapping it is one line, wider than the box.
  const auto one = draw::layout_text(font(), plain("uno dos tres cuatro cinco"), 40.0f, false,
                                     TextAlign::kLeft, {260.0f, 400.0f}, false);
  // The last argument, false, turns wrapping off. The size still reports the true width of the
  // text, even where that exceeds the box.
  EXPECT_EQ(one.lines, 1);
  EXPECT_GT(one.size.x, 260.0f);
}

TEST(TextLayout, BreaksAtNewlinesAndCentresTheBlock) {
  // The box is far larger than the text, so the newline is the one reason for a second line.
  const auto lay = draw::layout_text(font(), plain("Hola\nmundo"), 50.0f, false, TextAlign::kCenter,
                                     {1000.0f, 1000.0f});
  ASSERT_EQ(lay.lines, 2);
  // Both start beyond the opposite extreme, so the first quad replaces them.
  float top = -1e9f, bottom = 1e9f;
  for (const auto& q : lay.quads) {
    top = std::max(top, q.max.y);
    bottom = std::min(bottom, q.min.y);
  }
  // The sum is zero when the block is centred: a top of 60 and a bottom of -50 give 10, which
  // passes. The slack covers letters whose ink is not symmetrical, such as the tall H above and a
  // last line without descenders.
  EXPECT_NEAR(top + bottom, 0.0f, 25.0f);  // about as far above the centre as below
  for (const auto& q : lay.quads) {
    // Lines count from zero, so this is the second one, which belongs below the centre.
    if (q.line == 1) {
      EXPECT_LT(q.max.y, 10.0f);
    }
  }
}

TEST(TextLayout, AlignsEachLine) {
  // The box is 600 wide, with edges at -300 and 300. Left-aligned ink must start between -310 and
  // -280 and end before -140; right-aligned ink mirrors that. Centred text would fail both cases.
  struct Case {
    TextAlign align;
    float expect_left, expect_right;  // where the line's ink sits, roughly
  } cases[] = {{TextAlign::kLeft, -300.0f, -150.0f}, {TextAlign::kRight, 150.0f, 300.0f}};
  for (const Case& c : cases) {
    const auto lay =
        draw::layout_text(font(), plain("abc"), 40.0f, false, c.align, {600.0f, 100.0f});
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : lay.quads) {
      lo = std::min(lo, q.min.x);
      hi = std::max(hi, q.max.x);
    }
    EXPECT_GT(lo, c.expect_left - 10.0f);
    EXPECT_LT(hi, c.expect_right + 10.0f);
    EXPECT_TRUE(c.align == TextAlign::kLeft ? lo < -280.0f : hi > 280.0f);
  }
}

TEST(TextLayout, QuadMarkupPutsTheIconInlineAtItsAtlasRectangle) {
  // The rectangle is a corner plus a size, so x runs from 0.875 to 0.875 + 0.125 = 1 and y from
  // 0.75 to 0.875. These are the numbers icon_uv gives for the coin.
  const auto runs = parse_rich_text(
      "<quad material=1 size=-70 x=0.875 y=0.75 width=0.125 height=0.125 />        Collect 5 "
      "Coins");
  const auto lay =
      draw::layout_text(font(), runs, 60.0f, false, TextAlign::kLeft, {1200.0f, 200.0f});
  ASSERT_FALSE(lay.quads.empty());
  // The markup opens the string, so its quad comes first.
  const auto& icon = lay.quads.front();
  ASSERT_TRUE(icon.icon);
  EXPECT_FLOAT_EQ(icon.uv_min.x, 0.875f);
  EXPECT_FLOAT_EQ(icon.uv_min.y, 0.75f);
  EXPECT_FLOAT_EQ(icon.uv_max.x, 1.0f);
  EXPECT_FLOAT_EQ(icon.uv_max.y, 0.875f);
  EXPECT_NEAR(icon.max.y - icon.min.y, draw::icon_height(-70.0f, 60.0f), 1e-3f);
  // A negative size is scaled with the text and here comes out taller than the text size of 60; a
  // positive one, such as 32, is the height itself.
  EXPECT_GT(draw::icon_height(-70.0f, 60.0f), 60.0f);
  EXPECT_FLOAT_EQ(draw::icon_height(32.0f, 60.0f), 32.0f);
  // The text follows the icon and its spaces.
  for (size_t i = 1; i < lay.quads.size(); ++i) {
    EXPECT_FALSE(lay.quads[i].icon);
    // The gap shows that the eight spaces after the tag are kept; a single space would not fill 60
    // units.
    EXPECT_GT(lay.quads[i].min.x, icon.max.x + 60.0f);
  }
}

// Share of texels in a cell (col, row from the bottom) that are drawn.
float cell_coverage(const Texture& t, int col, int row) {
  // The atlas is a grid of eight by eight square cells, so its width gives the cell's height as
  // well.
  const int cell = t.width / 8;
  int drawn = 0;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x) {
      // Rows count from the bottom but pixels are stored from the top, hence 7 - row. With
      // 64-texel cells, row 7 starts at py 0 and row 5 at py 128.
      const int px = col * cell + x, py = (7 - row) * cell + y;
      // Four bytes make a texel and the fourth is its alpha; more than half opaque counts as
      // drawn, which leaves out faint edges.
      if (t.pixels[static_cast<size_t>((py * t.width + px) * 4 + 3)] > 128) ++drawn;
    }
  return static_cast<float>(drawn) / static_cast<float>(cell * cell);
}

TEST(IconAtlas, TheBriefingsCellsHoldIcons) {
  const TexturePtr atlas = icon_atlas();
  ASSERT_TRUE(atlas);
  // cell_coverage indexes the pixels without checking bounds, so a wrong size has to stop the test
  // before it is called.
  ASSERT_EQ(atlas->pixels.size(), static_cast<size_t>(atlas->width * atlas->height * 4));
  struct Case {
    Icon icon;
    float x, y;
  } cases[] = {{Icon::kFlag, 0.875f, 0.875f},
               {Icon::kTarget, 0.75f, 0.875f},
               {Icon::kCoin, 0.875f, 0.75f},
               {Icon::kClock, 0.75f, 0.75f},
               {Icon::kHeart, 0.875f, 0.625f}};
  for (const Case& c : cases) {
    const glm::vec4 uv = icon_uv(c.icon);
    EXPECT_FLOAT_EQ(uv.x, c.x);
    EXPECT_FLOAT_EQ(uv.y, c.y);
    EXPECT_FLOAT_EQ(uv.z, 0.125f);
    // Eighths are exact in binary, so the casts lose nothing: 0.875 * 8 is 7 and 0.625 * 8 is 5.
    EXPECT_GT(cell_coverage(*atlas, static_cast<int>(c.x * 8), static_cast<int>(c.y * 8)), 0.15f)
        << c.x << "," << c.y;
  }
  // A cell no icon uses stays clear.
  EXPECT_EQ(cell_coverage(*atlas, 5, 5), 0.0f);
  // Compares the pointers, not the pixels: a second call must hand back the same texture.
  EXPECT_EQ(icon_atlas(), atlas);  // made once
}

// --- advertising overlays ------------------------------------------------------

const glm::vec2 kCanvas(1920.0f, 1080.0f);

// Picks the boxes that do something when tapped, in their original order. The pointers lead into
// the caller's vector, which must outlive the result and not be changed meanwhile.
std::vector<const draw::OverlayBox*> buttons(const std::vector<draw::OverlayBox>& boxes) {
  std::vector<const draw::OverlayBox*> out;
  for (const auto& b : boxes)
    if (b.action != draw::OverlayAction::kNone) out.push_back(&b);
  return out;
}

TEST(AdsOverlay, TheConsentFormOffersItsThreeAnswersInOrder) {
  ads::OverlayInfo info;
  info.kind = ads::OverlayKind::kConsentForm;
  info.question = "¿Nos permites usar tus datos?";
  info.answers = {"Consent", "Do not consent", "Manage options"};
  const auto boxes = draw::overlay_boxes(info, kCanvas);
  const auto b = buttons(boxes);
  ASSERT_EQ(b.size(), 3u);
  // The actions follow the order of the answers: the first accepts, the second declines and the
  // third dismisses.
  const draw::OverlayAction expect[3] = {
      draw::OverlayAction::kAccept, draw::OverlayAction::kDecline, draw::OverlayAction::kDismiss};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[static_cast<size_t>(i)]->text, info.answers[static_cast<size_t>(i)]);
    // The hit test gets all the boxes, backdrop included, so this also shows that the backdrop
    // does not swallow the tap.
    EXPECT_EQ(draw::hit(boxes, b[static_cast<size_t>(i)]->center), expect[i]);
  }
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                          [&](const auto& x) { return x.text == info.question; }));
  // Outside the buttons nothing answers, though the backdrop covers the screen.
  EXPECT_EQ(draw::hit(boxes, {900.0f, 500.0f}), draw::OverlayAction::kNone);
}

TEST(AdsOverlay, ATestAdHasACloseButtonAboveTheTappableAd) {
  ads::OverlayInfo info;
  info.kind = ads::OverlayKind::kRewarded;
  info.marker = "Test Ad";
  info.has_countdown = true;
  // The countdown rounds up, so 2.2 seconds show as 3 and the text does not promise the reward too
  // early.
  info.seconds_left = 2.2;
  const auto boxes = draw::overlay_boxes(info, kCanvas);
  const auto close = std::find_if(boxes.begin(), boxes.end(), [](const auto& b) {
    return b.action == draw::OverlayAction::kClose;
  });
  ASSERT_NE(close, boxes.end());
  EXPECT_EQ(draw::hit(boxes, close->center), draw::OverlayAction::kClose);
  // The origin is the middle of the canvas, away from the close button, so the ad itself takes the
  // tap.
  EXPECT_EQ(draw::hit(boxes, {0.0f, 0.0f}), draw::OverlayAction::kClickAd);
  auto has_text = [&](const std::string& t) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) { return b.text == t; });
  };
  EXPECT_TRUE(has_text("Test Ad"));
  EXPECT_TRUE(has_text("Reward in 3 s"));
  info.seconds_left = 0;
  // The boxes are a snapshot of the info, so a changed countdown needs a new list.
  const auto earned = draw::overlay_boxes(info, kCanvas);
  EXPECT_TRUE(std::any_of(earned.begin(), earned.end(),
                          [](const auto& b) { return b.text == "Reward earned"; }));
}

TEST(AdsOverlay, TheBannerSitsAtItsEdgeInDensityIndependentPixels) {
  ads::BannerInfo b;
  b.width = 320;
  b.height = 50;
  b.position = ads::AdPosition::kBottom;
  auto boxes = draw::banner_boxes(b, kCanvas);
  ASSERT_FALSE(boxes.empty());
  // The strip itself comes first in the list. At 3 canvas units per dp it measures 960 by 150.
  EXPECT_FLOAT_EQ(boxes[0].size.x, 320.0f * ui_internal::kCanvasUnitsPerDp);
  EXPECT_FLOAT_EQ(boxes[0].size.y, 50.0f * ui_internal::kCanvasUnitsPerDp);
  // The canvas is 1080 high around its centre, so its bottom edge is at -540 and a strip 150 high
  // has its centre at -465.
  EXPECT_FLOAT_EQ(boxes[0].center.y - boxes[0].size.y * 0.5f, -540.0f);
  b.position = ads::AdPosition::kTop;
  // A width of -1 asks for the whole width of the canvas.
  b.width = -1;
  boxes = draw::banner_boxes(b, kCanvas);
  EXPECT_FLOAT_EQ(boxes[0].size.x, kCanvas.x);
  EXPECT_FLOAT_EQ(boxes[0].center.y + boxes[0].size.y * 0.5f, 540.0f);
  EXPECT_EQ(draw::hit(boxes, boxes[0].center), draw::OverlayAction::kBanner);
}

// What of the frame the overlay hides wholly, so the 3D view need not draw it.
struct HiddenCase {
  // Becomes the suffix of the test's name, where GoogleTest accepts letters and digits but no
  // spaces.
  const char* name;
  ads::AdPosition position;
  int width_dp;  // -1: the whole width
  float alpha;
  // Expected counts of hidden pixel rows, measured from the bottom and from the top of the screen.
  int bottom, top;
};

class BannerHides : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(BannerHides, TheRowsUnderAnOpaqueStripAcrossTheScreen) {
  const HiddenCase& c = GetParam();
  ads::BannerInfo b;
  b.width = c.width_dp;
  b.height = 50;
  b.position = c.position;
  const glm::vec2 screen(1280.0f, 720.0f);
  auto boxes = draw::banner_boxes(b, Canvas::canvas_size_for(screen));
  ASSERT_FALSE(boxes.empty());
  // Overwrites the alpha the banner was built with, so that opacity varies apart from position and
  // width.
  boxes[0].color.a = c.alpha;
  const draw::HiddenRows hidden = draw::hidden_rows(boxes, screen);
  // A row counts as hidden if it is covered from side to side by something opaque. A 320 dp strip
  // spans 960 of 1920 units, and an alpha of 0.9 lets the view shine through, so both give 0.
  EXPECT_EQ(hidden.bottom, c.bottom);
  EXPECT_EQ(hidden.top, c.top);
}

// 50 dp are 150 canvas units, 100 pixels of a 720-pixel screen.
INSTANTIATE_TEST_SUITE_P(
    Overlay, BannerHides,
    ::testing::Values(
        HiddenCase{"AtTheBottom", ads::AdPosition::kBottom, -1, 1.0f, 100, 0},
        HiddenCase{"AtTheTop", ads::AdPosition::kTop, -1, 1.0f, 0, 100},
        HiddenCase{"NothingWhenNarrowerThanTheScreen", ads::AdPosition::kBottom, 320, 1.0f, 0, 0},
        HiddenCase{"NothingWhenSeeThrough", ads::AdPosition::kBottom, -1, 0.9f, 0, 0}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

TEST(AdsOverlay, NoBoxesHideNothing) {
  const draw::HiddenRows hidden = draw::hidden_rows({}, {1280.0f, 720.0f});
  EXPECT_EQ(hidden.bottom, 0);
  EXPECT_EQ(hidden.top, 0);
}

TEST(AdsOverlay, APointerClosesTheAdOnlyWhenItLiftsOverTheCloseButton) {
  // The ads state is global; it is reset here and at the end so that no ad or setting passes
  // between tests.
  ads::reset_for_tests();
  ads::Config config;
  config.interactive = true;
  config.delay_seconds = 0.0;
  ads::configure(config);
  std::shared_ptr<ads::InterstitialAd> ad;
  ads::InterstitialAd::load("unit", ads::AdRequest{}, [&](auto a, auto) { ad = a; });
  // The callback fills ad, at the latest during one of these pumps. Their times run from 0 to 0.4,
  // and the pump after show() uses 1.0 so that the clock moves on.
  for (int i = 0; i < 5 && !ad; ++i) ads::pump(0.1 * i);
  ASSERT_TRUE(ad);
  ad->show();
  ads::pump(1.0);
  ASSERT_TRUE(ads::current_overlay().has_value());
  // The list is held by value, so the close button's centre stays usable for the taps below, even
  // once the ad is gone.
  const auto boxes = draw::current_boxes(kCanvas);
  const auto close = std::find_if(boxes.begin(), boxes.end(), [](const auto& b) {
    return b.action == draw::OverlayAction::kClose;
  });
  ASSERT_NE(close, boxes.end());

  // Remembers what a pointer went down on, because a press counts when it goes down and lifts on
  // the same button. True from its methods means the overlay took the event and the game must not
  // see it.
  draw::OverlayPointer pointer;
  // Anywhere on a full-screen ad the game sees nothing.
  EXPECT_TRUE(pointer.down(7, {-800.0f, -500.0f}, kCanvas));
  EXPECT_TRUE(pointer.move(7));
  EXPECT_TRUE(pointer.up(7, {-800.0f, -500.0f}, kCanvas));
  // Down on the close button, lifted elsewhere: still up.
  EXPECT_TRUE(pointer.down(7, close->center, kCanvas));
  EXPECT_TRUE(pointer.up(7, {-800.0f, -500.0f}, kCanvas));
  EXPECT_TRUE(ads::current_overlay().has_value());
  // Down and up on it: closed, and later pointers go to the game again.
  EXPECT_TRUE(pointer.down(7, close->center, kCanvas));
  EXPECT_TRUE(pointer.up(7, close->center, kCanvas));
  EXPECT_FALSE(ads::current_overlay().has_value());
  // With no ad up the press is refused, and so the move that follows it belongs to the game too.
  EXPECT_FALSE(pointer.down(7, {0.0f, 0.0f}, kCanvas));
  EXPECT_FALSE(pointer.move(7));
  ads::reset_for_tests();
}

TEST(AdsOverlay, KeysChooseAndPressItsButtons) {
  ads::reset_for_tests();
  EXPECT_FALSE(draw::overlay_key(draw::OverlayKey::kBack));  // nothing on screen: the game's key
  ads::Config config;
  config.interactive = true;
  config.delay_seconds = 0.0;
  ads::configure(config);
  // Loads and shows one ad and tells whether it is up. It is called twice, so it pumps from
  // ads::now() onwards; fixed times would turn the clock back for the second ad. The local pointer
  // goes when it returns, yet the overlay stays.
  auto show = [] {
    std::shared_ptr<ads::InterstitialAd> ad;
    ads::InterstitialAd::load("unit", ads::AdRequest{}, [&](auto a, auto) { ad = a; });
    for (int i = 0; i < 5 && !ad; ++i) ads::pump(ads::now() + 0.1);
    if (ad) ad->show();
    ads::pump(ads::now() + 0.5);
    return ads::current_overlay().has_value();
  };
  // Reads the choice from the boxes as drawn, where the player would see it; kNone means that
  // nothing is chosen.
  auto focused = [] {
    for (const auto& b : draw::current_boxes(kCanvas))
      if (b.focused) return b.action;
    return draw::OverlayAction::kNone;
  };
  ASSERT_TRUE(show());
  EXPECT_EQ(focused(), draw::OverlayAction::kNone);
  // The first press only shows the choice, the close button; the second presses it.
  EXPECT_TRUE(draw::overlay_key(draw::OverlayKey::kPress));
  EXPECT_EQ(focused(), draw::OverlayAction::kClose);
  EXPECT_TRUE(ads::current_overlay().has_value());
  EXPECT_TRUE(draw::overlay_key(draw::OverlayKey::kNext));
  EXPECT_EQ(focused(), draw::OverlayAction::kClickAd);
  // Steps back from the ad to the close button, so the press that follows closes the ad instead of
  // opening it.
  EXPECT_TRUE(draw::overlay_key(draw::OverlayKey::kPrevious));
  EXPECT_TRUE(draw::overlay_key(draw::OverlayKey::kPress));
  EXPECT_FALSE(ads::current_overlay().has_value());
  // The next ad starts with no choice; back closes it at once.
  ASSERT_TRUE(show());
  EXPECT_EQ(focused(), draw::OverlayAction::kNone);
  EXPECT_TRUE(draw::overlay_key(draw::OverlayKey::kBack));
  EXPECT_FALSE(ads::current_overlay().has_value());
  ads::reset_for_tests();
}

TEST(ButtonFocus, TabWalksTheButtonsAPlayerCanPressAndReturnPressesOne) {
  testing::TestContext ctx;
  std::vector<std::string> clicked;
  ctx.build([&] {
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>();
    // One button for each reason to be skipped: "locked" is not interactable and "away" lies at x
    // 3000, outside the canvas. That leaves "a" and "b".
    struct Spec {
      const char* name;
      float x;
      bool interactable;
    } specs[] = {{"a", -300, true}, {"locked", 0, false}, {"b", 300, true}, {"away", 3000, true}};
    for (const Spec& s : specs) {
      GameObject& o = create_object(s.name, &canvas);
      o.add_component<RectTransform>().size = {200, 100};
      o.transform().set_local_position({s.x, 0, 0});
      auto& b = o.add_component<Button>();
      b.interactable = s.interactable;
      // The name is copied into the handler, because s and specs are gone by the time a button is
      // pressed.
      b.on_click_code = [&clicked, name = std::string(s.name)] { clicked.push_back(name); };
    }
  });
  const auto pressable = UiFocus::focusable();
  ASSERT_EQ(pressable.size(), 2u);  // not the locked one, nor the one off the canvas
  // The focus is shared by the whole program, so it is cleared before and after. With nothing
  // chosen, press() must report false and click nothing.
  UiFocus::clear();
  EXPECT_FALSE(UiFocus::press());
  // False steps forwards and true backwards; from no choice, the first step forwards lands on the
  // first button.
  UiFocus::next(false);
  EXPECT_EQ(UiFocus::focused()->name, "a");
  UiFocus::next(false);
  EXPECT_EQ(UiFocus::focused()->name, "b");
  UiFocus::next(false);
  EXPECT_EQ(UiFocus::focused()->name, "a");  // round again
  // Backwards from the first button wraps round to the last.
  UiFocus::next(true);
  EXPECT_EQ(UiFocus::focused()->name, "b");
  EXPECT_TRUE(UiFocus::press());
  // Comparing the whole list shows that exactly one click came, and that walking over the buttons
  // pressed none.
  EXPECT_EQ(clicked, std::vector<std::string>{"b"});
  // A button that can no longer be pressed is no longer chosen.
  UiFocus::focused()->get_component<Button>()->interactable = false;
  // Nothing told the focus about the change, so focused() has to check the button again when
  // asked.
  EXPECT_EQ(UiFocus::focused(), nullptr);
  EXPECT_FALSE(UiFocus::press());
  UiFocus::clear();
}

}  // namespace
}  // namespace tq
