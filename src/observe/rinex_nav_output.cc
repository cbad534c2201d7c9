#include "observe/rinex_nav_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <variant>

#include "gnss/rtcm_time.h"
#include "logging/output_failures.h"
#include "util/platform.h"

namespace observe {

RinexNavOutput::RinexNavOutput(RinexTarget target, std::string program, int version)
    : target_(std::move(target)),
      program_(std::move(program)),
      version_(version),
      created_(util::Time::Now()) {
  if (!target_.Named()) open(util::Time{});
}

RinexNavOutput::~RinexNavOutput() = default;

void RinexNavOutput::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame) return;
  const gnss::FrameInfo& f = *e.frame;
  // The transmission time of an ephemeris is taken as the time of the last
  // observation before it, of any kind.
  if (f.msmHeader && !f.timeOutOfRange) dataTime_ = f.time;
  if (f.decoded == nullptr || f.decodeFailed || f.decoded->failure) return;
  const rtcm::Record& r = f.decoded->record;
  if (const auto* o = std::get_if<rtcm::LegacyObservations>(&r)) {
    const util::Time near = dataTime_.IsZero() ? f.time : dataTime_;
    if (const auto tow = o->GpsTow(static_cast<uint32_t>(gnss::Time2GpsT(near) * 1000))) {
      dataTime_ = gnss::TOW2Time(near, *tow);
    }
    return;
  }
  if (const auto* p = std::get_if<rtcm::SystemParameters>(&r)) {
    leap_ = p->leap_seconds;
    if (file_) file_->SetLeapSeconds(leap_);
    return;
  }
  rinex::NavContext ctx;
  ctx.data_time = dataTime_.IsZero() ? f.time : dataTime_;
  if (leap_ >= 0) ctx.leap_seconds = leap_;
  if (target_.Named()) {
    if (!rinex::KeyOf(r)) return;
    if (file_ && !target_.SameSpan(spanStart_, ctx.data_time)) close();
    if (!file_) open(ctx.data_time);
  }
  const int lines = file_->Take(r, ctx, text_);
  if (lines > 0) ++records_;
  submit(lines);
}

void RinexNavOutput::open(const util::Time& dataTime) {
  spanStart_ = target_.SpanStart(dataTime);
  file_ = std::make_unique<rinex::NavFile>(program_, created_, version_);
  if (leap_ >= 0) file_->SetLeapSeconds(leap_);
  // Without a split the period is known at the end only: the file is renamed then.
  auto f = target_.Open(spanStart_, 0, 0, "MN");
  if (!f.ok()) {
    out_ = {};
    openError_ = f.status().message();
    return;
  }
  out_ = f.value();
  writer_ = std::make_unique<BackgroundFdWriter>(out_.fd, "RINEX navigation file " + out_.path,
                                                 "RINEX navigation lines");
}

void RinexNavOutput::submit(int lines) {
  if (lines == 0) return;
  if (!writer_) {
    const std::string output = "RINEX navigation file " + openError_;
    logging::NoteOutputFailure(
        output, "cannot be created", static_cast<uint64_t>(lines),
        "rtcmscope: cannot create " + output + "; RINEX navigation lines are lost\n");
    text_.clear();
    return;
  }
  buf_.assign(text_.begin(), text_.end());
  writer_->Submit(buf_, text_.size(), static_cast<uint64_t>(lines));
  text_.clear();
}

void RinexNavOutput::close() {
  submit(file_->Finish(text_));
  if (writer_) writer_->Finish();
  writer_.reset();
  file_.reset();
  RinexTarget::Close(out_);
  if (!target_.Named() || target_.SplitSeconds() > 0 || out_.path.empty()) return;
  const int64_t seconds =
      dataTime_ > spanStart_ ? static_cast<int64_t>(dataTime_.SecondsSince(spanStart_)) + 1 : 0;
  const std::string to = target_.PathOf(spanStart_, seconds, 0, "MN");
  std::error_code ec;
  std::filesystem::rename(util::FsPath(out_.path), util::FsPath(to), ec);
  if (ec) {
    logging::NoteOutputFailure(
        "RINEX navigation file " + to, ec.message(), 1,
        "rtcmscope: cannot rename " + out_.path + " to " + to + ": " + ec.message() + "\n");
  }
}

void RinexNavOutput::Finish() {
  if (file_) close();
}

}  // namespace observe
