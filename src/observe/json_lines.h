// JSON Lines output: one object per event of the input (good frame with its
// decoded content, CRC failure, skipped run, incomplete tail), in input order,
// built from the analyzer's events and the decoders' records. The schema is
// documented in the README ("JSON output"); every object has "v":1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gnss/analysis_event.h"
#include "observe/fd_writer.h"
#include "observe/json_out.h"
#include "observe/sky_section.h"
#include "rtcm/glo_channels.h"
#include "rtcm/message.h"
#include "util/time.h"

namespace observe {

class JsonLineWriter {
 public:
  // (frame) -> write its object? The time window and message filters.
  using FrameFilter = std::function<bool(const gnss::FrameInfo&)>;

  // Writes to descriptor `fd` (not closed here), named `output` in failure
  // notices. Times of week are placed in the GPS week nearest to `ref`.
  // `failNow`: the output is known unwritable (a standard output closed at
  // start): every line counts as lost, with this reason.
  JsonLineWriter(int fd, std::string output, util::Time ref, FrameFilter filter,
                 std::string failNow = {});
  JsonLineWriter(const JsonLineWriter&) = delete;
  JsonLineWriter& operator=(const JsonLineWriter&) = delete;

  void OnEvent(const gnss::AnalysisEvent& e);
  // An object that is no part of the input's bytes (an outage, a status):
  // "offset" the bytes read before it, "length" 0, then what `fields` writes
  // (`,"key":value` pairs, room made by it).
  void Note(const char* kind, uint64_t offset, const std::function<void(JsonOut&)>& fields);
  // Fields that an object of its own kind gives.
  using Fields = std::function<void(JsonOut&)>;
  // An object of kind `kind` about the frame of `e` (after that frame's own
  // object), whatever the filters: `fields` puts its `,"key":value` pairs, in
  // at most kExtraRoom bytes.
  static constexpr size_t kExtraRoom = 512;
  void Extra(const char* kind, const gnss::AnalysisEvent& e, const Fields& fields);
  // The last object, written by Finish: its offset is the end of the input,
  // its length 0; `fields` makes room for what it writes.
  void SetClosing(const char* kind, Fields fields) {
    closingKind_ = kind;
    closing_ = std::move(fields);
  }
  // Hands every line buffered so far to the output.
  void Flush();
  // The closing object, then Flush, then waits until every line is written.
  void Finish();

  // Every object from now on carries "stream":`label` after "v" (a run of
  // several inputs); none by default.
  void SetStream(std::string label) { stream_ = std::move(label); }

  // From now on an MSM's satellites carry "az" and "el" where `sky` knows them.
  void UseSky(SkyLookup* sky) { sky_ = sky; }

  uint64_t Lines() const { return lines_; }
  // Lines that could not be written (final after Finish).
  uint64_t LostLines();

  // Buffered bytes beyond which the lines go out.
  static constexpr size_t kFlushAt = 1 << 18;

 private:
  void begin(const char* kind, const gnss::AnalysisEvent& e);
  void end();
  void frame(const gnss::AnalysisEvent& e, const gnss::FrameInfo& f);
  void station(const gnss::FrameInfo& f);
  // x, y, z in metres and the same point as latitude, longitude and height.
  void ecefPosition(double x, double y, double z);
  void descriptor(const gnss::FrameInfo& f);
  void msmHeader(const gnss::RtcmRawMsmHeader& h);
  void epoch(uint32_t tow);
  // The records of the rtcm layer (json_records.cc); `lastTow` is the time of
  // week of the last MSM, near which a GLONASS time of day is placed.
  void record(const rtcm::Decoded& d, uint32_t lastTow);
  template <class Eph>
  void ephemeris(const Eph& e, const rtcm::Decoded& d);
  void legacy(const rtcm::LegacyObservations& o, uint32_t lastTow);
  void systemParameters(const rtcm::SystemParameters& p);
  void text(const rtcm::TextMessage& t);
  void physicalStation(const rtcm::PhysicalStation& p);
  void gloBias(const rtcm::GloCodePhaseBias& b);
  // MSM1..MSM7 of every system: header, satellites, cells.
  void msmRecord(const rtcm::MsmObservations& m);
  // A GLONASS cell's ",fcn" and ",fcn_from": the message's own channel
  // (`own`, named `ownName`), else the stream's, else null.
  void gloChannel(int slot, std::optional<int> own, const char* ownName);
  std::optional<int> gloChannelOf(int slot, std::optional<int> own) const;
  void ssr(const rtcm::SsrMessage& m, const rtcm::Decoded& d);

  // The stream's GLONASS channels, kept by the analyzer; none before the first frame.
  const rtcm::GloChannels* gloChannels_ = nullptr;
  SkyLookup* sky_ = nullptr;
  util::Time ref_;
  std::string stream_;
  FrameFilter filter_;
  std::string output_;
  std::string failNow_;
  JsonOut out_;
  std::vector<char> spare_;
  std::unique_ptr<BackgroundFdWriter> writer_;  // none when failNow_ says why
  uint64_t lines_ = 0;
  uint64_t end_ = 0;  // of the last event
  const char* closingKind_ = nullptr;
  Fields closing_;
  uint64_t buffered_ = 0;  // lines in out_
  uint64_t lost_ = 0;
  // The analyzer's time of the frame being written (FrameInfo::time), near
  // which its times of week are placed, and whether its MSM time is out of range.
  util::Time frameTime_;
  bool frameTimeOutOfRange_ = false;
  // The epoch last placed: messages of one epoch share it.
  uint32_t placedTow_ = 0;
  util::Time placedNear_;
  bool placed_ = false;
  int64_t week_ = 0;
  char iso_[32] = {};
  size_t isoLen_ = 0;
};

}  // namespace observe
