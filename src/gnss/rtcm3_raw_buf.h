// The frame assembler: takes a byte stream a byte or a block at a time, finds RTCM 3
// frames (preamble 0xD3, 6 reserved zero bits, 10-bit length, payload, CRC-24Q)
// and hands every frame whose CRC matches to `OnRtcmBuf`; bad frames go to `OnErr`.
// No good frame is lost to a failed candidate: a rejected 0xD3 is tried again as
// a preamble, and the bytes of a candidate whose CRC fails are searched again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gnss {

// Storage of the assembler and the length at which a frame counts as too long.
inline constexpr int Rtcm3MaxBufLen = 1039;

// Bytes as two upper-case hex digits each, `separator` after every byte (the last
// too); only the first `maxN` bytes when maxN > 0.
std::string BufToHexStr(std::span<const uint8_t> bytes, int maxN, std::string_view separator);
void AppendHexStr(std::string& out, std::span<const uint8_t> bytes, int maxN,
                  std::string_view separator);

// The 12-bit number whose most significant bit is bit `startBit` (bit 0 = MSB of
// byte 0); -1 when the bytes hold fewer than startBit + 12 bits.
int GetRtcmMsgId(std::span<const uint8_t> bytes, int startBit);

bool RtcmIsMsm4(uint16_t msgid);
bool RtcmIsMsm7(uint16_t msgid);

class Rtcm3RawBuf {
 public:
  using Storage = std::array<uint8_t, Rtcm3MaxBufLen + 1>;
  // What InputBuf says of a byte, and the codes of the frame errors.
  enum Step : int {
    kTaken = 0,          // taken, the frame is not complete
    kFrameDone = 1,      // a frame was completed and handed on
    kAttemptEnded = -1,  // the byte ended the attempt; also the code of a frame too long
    kCrcMismatch = -2,   // the frame's CRC did not match
  };
  // Receives frame errors: the code (kAttemptEnded for a frame too long,
  // kCrcMismatch) and the text.
  using ErrHandler = std::function<bool(int code, const std::string& err)>;
  // Receives every frame whose CRC matches: preamble to last CRC byte. The view
  // stays unchanged after the call when NewBufOnReset is set; use ShareRawBuf()
  // to keep the bytes alive beyond it.
  using FrameHandler = std::function<void(std::span<const uint8_t> frame)>;
  // Told by EndOfInput of each candidate that the end cut off, before its bytes
  // are searched again: the candidate's offset and the bytes it holds.
  using CutOffHandler = std::function<void(uint64_t offset, uint16_t size)>;

  explicit Rtcm3RawBuf(std::string id);
  Rtcm3RawBuf(const Rtcm3RawBuf&) = delete;
  Rtcm3RawBuf& operator=(const Rtcm3RawBuf&) = delete;

  // Feeds one byte; returns a Step. A 0xD3 that ended an attempt is taken again
  // as a new preamble; after a CRC mismatch the frame's bytes after the
  // preamble have been searched again for frames.
  int InputBuf(uint8_t b);
  void InputBlockBuf(std::span<const uint8_t> bytes);
  // Says the input has ended: the bytes of a candidate that the end cut off are
  // searched again from the one after its preamble, then dropped.
  void EndOfInput();
  // True while a candidate frame has begun and is not complete.
  bool InFrame() const { return decode_step_ != -1 && size_ > 0; }
  void Reset();

  // The current frame (the first `size` bytes of the storage).
  std::span<const uint8_t> GetRawBuf() const { return {buf_->data(), size_}; }
  // Storage as a whole; bytes beyond `size` read as zero.
  std::span<const uint8_t> RawStorage() const { return {buf_->data(), buf_->size()}; }
  // Keeps the current storage alive for a holder; the assembler then never
  // writes into it again.
  std::shared_ptr<const Storage> ShareRawBuf() const { return buf_; }
  std::string BufAsHexStr(std::string_view separator) const;
  // Bit 78 of the storage: the multiple message bit of an MSM header.
  uint8_t GetMsmSyncFlag() const;

  // Offset in the whole input of the current frame's preamble: valid inside
  // OnRtcmBuf and OnErr.
  uint64_t FrameOffset() const { return frame_offset_; }
  // Bytes fed so far; Reset() does not change it.
  uint64_t BytesIn() const { return in_offset_; }
  // Frames with a good CRC handed on so far.
  uint64_t FramesOut() const { return frames_out_; }

  uint16_t size() const { return size_; }
  uint16_t rawlen() const { return rawlen_; }
  int decode_step() const { return decode_step_; }

  std::string Id;
  int Tag = 0;
  int ErrCode = 0;
  bool OutputWarning = true;
  bool NewBufOnReset = true;
  std::string LogTypeStr;
  ErrHandler OnErr;
  FrameHandler OnRtcmBuf;
  CutOffHandler OnCutOff;

 private:
  int step(uint8_t b, uint64_t offset);
  // The CRC check of a candidate that holds all its bytes, and its outcome handed on.
  int completeFrame();
  // Puts a whole candidate that starts at in_offset_ in the storage, as feeding it
  // byte by byte would up to its last byte.
  void takeWholeFrame(const uint8_t* p, uint16_t total);
  std::vector<uint8_t> bytesAfterPreamble() const;
  void searchAgain(std::vector<uint8_t> pending, uint64_t pending_offset);
  void reportErr(int code, const std::string& text);
  void freshStorage();

  std::shared_ptr<Storage> buf_;
  uint16_t size_ = 0;
  uint16_t rawlen_ = 0;
  uint16_t dirty_ = 0;  // bytes written into the storage since it was last clean
  int decode_step_ = -1;
  uint64_t frame_offset_ = 0;
  uint64_t in_offset_ = 0;
  uint64_t frames_out_ = 0;
};

}  // namespace gnss
