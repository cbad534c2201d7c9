// The summary's section on signal quality: from the decoded observation
// records (MSM1..MSM7 of every system, legacy 1001..1004 and 1009..1012) it
// keeps a SignalTracker and gives its tables per system and signal, with the
// worst satellites named, its JSON fields and its figures for -check. Every
// slip can also be handed on as it happens (the JSON lines' slip objects).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "observe/summary_section.h"
#include "quality/signal_tracker.h"
#include "rtcm/message.h"
#include "util/time.h"

namespace quality {

class SignalSection : public observe::SummarySection {
 public:
  // A slip, with the event of the frame it came in.
  using SlipHook = std::function<void(const gnss::AnalysisEvent&, const SlipEvent&)>;

  SignalSection();
  void SetSlipHook(SlipHook hook) { slipHook_ = std::move(hook); }

  void OnEvent(const gnss::AnalysisEvent& e) override;
  std::vector<std::string> Lines() const override;
  void Json(observe::JsonOut& out) const override;
  // "slips/h", "cnr-mean", "mp-rms", "sats-min", and per system the same with
  // ".GPS", ".GLO", ... appended.
  void Figures(std::vector<observe::Figure>& out) const override;

  const SignalTracker& Tracker() const { return tracker_; }

 private:
  void msm(const gnss::FrameInfo& f, const rtcm::MsmObservations& m);
  void legacy(const gnss::FrameInfo& f, const rtcm::LegacyObservations& o);

  SignalTracker tracker_;
  std::vector<SignalObs> obs_;
  const gnss::AnalysisEvent* event_ = nullptr;  // during OnEvent
  SlipHook slipHook_;
};

// A slip's fields for its JSON object: gnss, sat, sig, tow (GPS ms of week),
// week, epoch (ISO 8601, GPS time), reason.
void SlipJson(observe::JsonOut& out, const SlipEvent& s);
// Unix milliseconds of a time.
int64_t UnixMs(const util::Time& t);
// "GPS", "GLO", "GAL", "SBAS", "QZS", "BDS", "IRN"; "" for kNone.
const char* SystemName(rtcm::MsmSystem sys);

}  // namespace quality
