#include "input/reconnecting_source.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace {

using namespace std::chrono_literals;
using input::ReadOutcome;
using input::ReadStatus;

// A connection that plays a script, one step per read; after the last step it
// stays silent.
struct Step {
  enum Kind { kAccept, kData, kEnd, kError } kind;
  std::string text;
};

class FakeConnection : public input::Connection {
 public:
  explicit FakeConnection(std::deque<Step> steps) : steps_(std::move(steps)) {}
  ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) override {
    if (steps_.empty()) {
      std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(2)));
      return ReadOutcome::Retry();
    }
    const Step s = steps_.front();
    steps_.pop_front();
    switch (s.kind) {
      case Step::kAccept:
        established_ = true;
        return ReadOutcome::Retry();
      case Step::kData:
        std::copy(s.text.begin(), s.text.end(), buf.begin());
        return ReadOutcome::Data(s.text.size());
      case Step::kEnd:
        return ReadOutcome::End();
      case Step::kError:
        return ReadOutcome::Error(s.text);
    }
    return ReadOutcome::Retry();
  }
  std::string Name() const override { return "fake://x"; }
  bool Established() const override { return established_; }
  std::string Form() const override { return "fake"; }

 private:
  std::deque<Step> steps_;
  bool established_ = false;
};

struct Rig {
  explicit Rig(std::vector<std::deque<Step>> connections, bool reconnect = true,
               std::chrono::milliseconds silence = 10s)
      : scripts(std::move(connections)) {
    input::ReconnectingSource::Settings s;
    s.silence = silence;
    s.reconnect = reconnect;
    s.first_pause = 1ms;
    s.max_pause = 4ms;
    source = std::make_unique<input::ReconnectingSource>(
        "fake://x",
        [this]() {
          ++made;
          std::deque<Step> steps = {{Step::kError, "refused"}};
          if (!scripts.empty()) {
            steps = scripts.front();
            scripts.erase(scripts.begin());
          }
          return std::make_unique<FakeConnection>(std::move(steps));
        },
        s, [this](std::string_view line) { notices.emplace_back(line); });
  }

  // What the source gives, as text: bytes, "|" for a break, "!" and the error at
  // the end; stops after `reads` reads, at an error, or once the text is `until`.
  std::string Drive(int reads, const std::string& until = "") {
    std::string t;
    std::array<uint8_t, 64> buf;
    for (int i = 0; i < reads && (until.empty() || t != until); ++i) {
      const ReadOutcome r = source->Read(buf, 5ms);
      if (r.status == ReadStatus::kData)
        t.append(buf.begin(), buf.begin() + static_cast<long>(r.size));
      if (r.status == ReadStatus::kBreak) t += "|";
      if (r.status == ReadStatus::kError) return t + "!" + r.error;
      if (r.status == ReadStatus::kEnd) return t + "$";
    }
    return t;
  }

  std::vector<std::deque<Step>> scripts;
  std::unique_ptr<input::ReconnectingSource> source;
  std::vector<std::string> notices;
  int made = 0;
};

TEST(Backoff, DoublesUpToTheLimitAndStartsOverAfterData) {
  input::Backoff b(1s, 60s);
  std::vector<long long> got;
  for (int i = 0; i < 8; ++i)
    got.push_back(std::chrono::duration_cast<std::chrono::seconds>(b.Next()).count());
  EXPECT_EQ(got, (std::vector<long long>{1, 2, 4, 8, 16, 32, 60, 60}));
  b.Reset();
  EXPECT_EQ(b.Next(), 1s);
  EXPECT_EQ(input::SecondsText(1s), "1 s");
  EXPECT_EQ(input::SecondsText(60s), "60 s");
  EXPECT_EQ(input::SecondsText(250ms), "0.25 s");
  EXPECT_EQ(input::SecondsText(1ms), "0.001 s");
}

TEST(ReconnectingSource, FirstConnectionThatNeverStoodIsAnError) {
  Rig rig({{{Step::kError, "cannot connect to h:1: Connection refused"}}});
  EXPECT_EQ(rig.Drive(50), "!cannot connect to h:1: Connection refused");
  EXPECT_EQ(rig.made, 1);
  EXPECT_TRUE(rig.notices.empty());
}

TEST(ReconnectingSource, LostConnectionIsMadeAgainAndTheCutIsSaid) {
  Rig rig({
      {{Step::kAccept}, {Step::kData, "abc"}, {Step::kData, "de"}, {Step::kEnd}},
      {{Step::kAccept}, {Step::kData, "fg"}, {Step::kError, "Connection reset by peer"}},
      {{Step::kAccept}, {Step::kData, "h"}},
  });
  EXPECT_EQ(rig.Drive(200, "abcde|fg|h"), "abcde|fg|h");
  EXPECT_EQ(rig.made, 3);
  EXPECT_EQ(
      rig.notices,
      (std::vector<std::string>{
          "rtcmscope: fake://x: connected (fake)",
          "rtcmscope: fake://x: connection lost (closed by the other end); reconnecting in 0.001 s",
          "rtcmscope: fake://x: reconnected (fake) at attempt 1",
          "rtcmscope: fake://x: connection lost (Connection reset by peer); reconnecting in 0.001 "
          "s",
          "rtcmscope: fake://x: reconnected (fake) at attempt 1",
      }));
}

TEST(ReconnectingSource, PausesGrowWhileAttemptsFailAndStartOverAfterData) {
  Rig rig({
      {{Step::kAccept}, {Step::kData, "a"}, {Step::kEnd}},
      {{Step::kError, "Connection refused"}},
      {{Step::kError, "Connection refused"}},
      {{Step::kError, "Connection refused"}},
      {{Step::kAccept},
       {Step::kEnd}},  // stood, but nothing came: no cut to say, the pause keeps growing
      {{Step::kAccept}, {Step::kData, "b"}, {Step::kEnd}},
      {{Step::kAccept}, {Step::kData, "c"}},
  });
  EXPECT_EQ(rig.Drive(200, "a|b|c"), "a|b|c");
  EXPECT_EQ(
      rig.notices,
      (std::vector<std::string>{
          "rtcmscope: fake://x: connected (fake)",
          "rtcmscope: fake://x: connection lost (closed by the other end); reconnecting in 0.001 s",
          "rtcmscope: fake://x: reconnection attempt 1 failed (Connection refused); next in 0.002 "
          "s",
          "rtcmscope: fake://x: reconnection attempt 2 failed (Connection refused); next in 0.004 "
          "s",
          "rtcmscope: fake://x: reconnection attempt 3 failed (Connection refused); next in 0.004 "
          "s",
          "rtcmscope: fake://x: reconnected (fake) at attempt 4",
          "rtcmscope: fake://x: connection lost (closed by the other end); reconnecting in 0.004 s",
          "rtcmscope: fake://x: reconnected (fake) at attempt 1",
          "rtcmscope: fake://x: connection lost (closed by the other end); reconnecting in 0.001 s",
          "rtcmscope: fake://x: reconnected (fake) at attempt 1",
      }));
}

TEST(ReconnectingSource, SilenceCountsAsALoss) {
  Rig rig({{{Step::kAccept}, {Step::kData, "abc"}}, {}, {{Step::kAccept}, {Step::kData, "d"}}},
          true, 30ms);
  EXPECT_EQ(rig.Drive(200, "abc|d"), "abc|d");
  ASSERT_GE(rig.notices.size(), 4u);
  EXPECT_EQ(rig.notices[1],
            "rtcmscope: fake://x: connection lost (no data for 0.03 s); reconnecting in 0.001 s");
  EXPECT_EQ(rig.notices[2],
            "rtcmscope: fake://x: reconnection attempt 1 failed (no answer within 0.03 s); next in "
            "0.002 s");
}

TEST(ReconnectingSource, WithoutReconnectingALossEndsTheInput) {
  Rig end_rig({{{Step::kAccept}, {Step::kData, "abc"}, {Step::kEnd}}}, false);
  EXPECT_EQ(end_rig.Drive(50), "abc!connection lost (closed by the other end)");
  Rig silent_rig({{{Step::kAccept}, {Step::kData, "abc"}}}, false, 20ms);
  EXPECT_EQ(silent_rig.Drive(200), "abc!connection lost (no data for 0.02 s)");
  Rig never_rig({{}}, false, 20ms);
  EXPECT_EQ(never_rig.Drive(200), "!no answer within 0.02 s");
  EXPECT_EQ(end_rig.made + silent_rig.made + never_rig.made, 3);
}

}  // namespace
