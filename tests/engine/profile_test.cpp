// The profile counters behind TQ_PROFILE_SCOPE: timed calls add up by name,
// and a build without TQ_PROFILE times nothing.
#include <gtest/gtest.h>

#include <thread>

#include "engine/profile.h"

namespace tq {
namespace {

TEST(Profile, CountersAddTheirCallsByNameUntilReset) {
  profile::reset();
  profile::add("test.a", 0.25);
  profile::add("test.b", 1.0);
  profile::add("test.a", 0.5);
  EXPECT_EQ(profile::counter("test.a").calls, 2);
  EXPECT_DOUBLE_EQ(profile::counter("test.a").seconds, 0.75);
  EXPECT_EQ(profile::counter("test.b").calls, 1);
  EXPECT_EQ(profile::counter("test.none").calls, 0);
  EXPECT_EQ(profile::counter_count(), 2);
  {
    profile::Scope s("test.scope");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(profile::counter("test.scope").seconds, 0.002);
  profile::reset();
  EXPECT_EQ(profile::counter_count(), 0);
  EXPECT_EQ(profile::counter("test.a").calls, 0);
}

TEST(Profile, TheScopeMacroTimesOnlyInAProfilingBuild) {
  profile::reset();
  { TQ_PROFILE_SCOPE("test.macro"); }
  EXPECT_EQ(profile::counter("test.macro").calls, profile::kEnabled ? 1 : 0);
  profile::reset();
}

}  // namespace
}  // namespace tq
