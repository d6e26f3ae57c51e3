// A frame's device events with each pointer's run of moves merged into one,
// as the window's event pump hands them to the game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// SDL's event structures; the engine's build keeps SDL's include directory to itself.
#include <SDL2/SDL_events.h>

#include "sdl/sdl_event_merge.h"
#include "test_context.h"

namespace tq {
namespace {

// Events written as words: "m2@40" the mouse 2 moved to x 40 (by 10 from
// where its last word left it, or from 0), "f7@40" finger 7 of touchscreen 1
// likewise, "F7@40" finger 7 of touchscreen 2, "d" and "u" the left button
// pressed and released, "k" a key, "w" the wheel.
std::vector<SDL_Event> events_of(const std::string& words) {
  std::vector<SDL_Event> out;
  std::istringstream in(words);
  std::string w;
  while (in >> w) {
    SDL_Event e{};
    const char kind = w[0];
    if (kind == 'm' || kind == 'f' || kind == 'F') {
      const size_t at = w.find('@');
      const int pointer = std::stoi(w.substr(1, at - 1));
      const int x = std::stoi(w.substr(at + 1));
      if (kind == 'm') {
        e.type = SDL_MOUSEMOTION;
        e.motion.which = static_cast<Uint32>(pointer);
        e.motion.x = x;
        e.motion.xrel = 10;
        e.motion.y = 5;
        e.motion.yrel = 1;
      } else {
        e.type = SDL_FINGERMOTION;
        e.tfinger.touchId = kind == 'f' ? 1 : 2;
        e.tfinger.fingerId = pointer;
        e.tfinger.x = static_cast<float>(x) / 100.0f;
        e.tfinger.dx = 0.1f;
        e.tfinger.dy = 0.01f;
      }
    } else if (kind == 'd' || kind == 'u') {
      e.type = kind == 'd' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = SDL_BUTTON_LEFT;
    } else if (kind == 'k') {
      e.type = SDL_KEYDOWN;
    } else {
      e.type = SDL_MOUSEWHEEL;
    }
    out.push_back(e);
  }
  return out;
}

// The events back as words, each move with the relative motion it carries
// ("m2@40+20": by 20 in x), so a merge shows what it summed.
std::string words_of(const SDL_Event* events, int count) {
  std::ostringstream out;
  for (int i = 0; i < count; ++i) {
    const SDL_Event& e = events[i];
    if (i) out << ' ';
    switch (e.type) {
      case SDL_MOUSEMOTION:
        out << 'm' << e.motion.which << '@' << e.motion.x << '+' << e.motion.xrel;
        if (e.motion.yrel != e.motion.xrel / 10) out << " (y " << e.motion.yrel << ")";
        break;
      case SDL_FINGERMOTION:
        out << (e.tfinger.touchId == 1 ? 'f' : 'F') << e.tfinger.fingerId << '@'
            << static_cast<int>(e.tfinger.x * 100.0f + 0.5f) << '+'
            << static_cast<int>(e.tfinger.dx * 100.0f + 0.5f);
        break;
      case SDL_MOUSEBUTTONDOWN: out << 'd'; break;
      case SDL_MOUSEBUTTONUP: out << 'u'; break;
      case SDL_KEYDOWN: out << 'k'; break;
      default: out << 'w'; break;
    }
  }
  return out.str();
}

struct MergeCase {
  const char* name;
  const char* given;
  const char* kept;
};

class MotionMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MotionMerge, KeepsEachPointersLastMoveOfARunAndEverythingElseInOrder) {
  std::vector<SDL_Event> events = events_of(GetParam().given);
  const int kept = sdl::merge_pointer_motion(events.data(), static_cast<int>(events.size()));
  EXPECT_EQ(words_of(events.data(), kept), GetParam().kept) << GetParam().given;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionMerge,
    ::testing::Values(
        MergeCase{"nothing", "", ""},
        MergeCase{"one move", "m0@10", "m0@10+10"},
        MergeCase{"a drag in one frame", "m0@10 m0@20 m0@30 m0@45", "m0@45+40"},
        MergeCase{"a press and a release keep the moves on either side", "m0@10 m0@20 d m0@30 m0@40 u m0@50",
                  "m0@20+20 d m0@40+20 u m0@50+10"},
        MergeCase{"a key between moves keeps both", "m0@10 k m0@20", "m0@10+10 k m0@20+10"},
        MergeCase{"the wheel between moves keeps both", "m0@10 m0@15 w m0@20", "m0@15+20 w m0@20+10"},
        MergeCase{"two mice each keep their last", "m0@10 m1@60 m0@20 m1@70", "m0@20+20 m1@70+20"},
        MergeCase{"two fingers of a pinch each keep their last", "f1@10 f2@90 f1@20 f2@80 f1@30",
                  "f2@80+20 f1@30+30"},
        MergeCase{"the same finger number on two screens is two pointers", "f1@10 F1@50 f1@20",
                  "F1@50+10 f1@20+20"},
        MergeCase{"a finger and the mouse are two pointers", "m1@10 f1@20 m1@30", "f1@20+10 m1@30+20"},
        MergeCase{"only other events", "d k w u", "d k w u"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
      return testing::gtest_name(info.param.name);
    });

}  // namespace
}  // namespace tq
