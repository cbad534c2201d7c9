#include "gnss/rtcm3_raw_buf.h"

#include <cstring>
#include <vector>

#include "gnss/crc24q.h"
#include "logging/logger.h"
#include "util/hex_pairs.h"
#include "util/sprintf.h"

namespace gnss {

void AppendHexStr(std::string& out, std::span<const uint8_t> bytes, int maxN,
                  std::string_view separator) {
  size_t n = bytes.size();
  if (maxN > 0 && static_cast<size_t>(maxN) < n) n = static_cast<size_t>(maxN);
  // Every frame of the report goes through here: write in place, no growth checks.
  const size_t old = out.size();
  out.resize(old + n * (2 + separator.size()));
  char* p = out.data() + old;
  const char* const pairs = util::kUpperHexPairs.data();
  if (separator.empty()) {
    for (size_t i = 0; i < n; ++i, p += 2) std::memcpy(p, pairs + 2 * size_t{bytes[i]}, 2);
    return;
  }
  for (size_t i = 0; i < n; ++i, p += 2 + separator.size()) {
    std::memcpy(p, pairs + 2 * size_t{bytes[i]}, 2);
    std::memcpy(p + 2, separator.data(), separator.size());
  }
}

std::string BufToHexStr(std::span<const uint8_t> bytes, int maxN, std::string_view separator) {
  std::string s;
  AppendHexStr(s, bytes, maxN, separator);
  return s;
}

int GetRtcmMsgId(std::span<const uint8_t> bytes, int startBit) {
  if (startBit < 0 || bytes.size() * 8 < static_cast<size_t>(startBit) + 12) {
    return -1;
  }
  int v = 0;
  for (int i = startBit; i < startBit + 12; ++i) {
    v = (v << 1) | ((bytes[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1);
  }
  return v;
}

bool RtcmIsMsm4(uint16_t msgid) {
  return msgid == 1074 || msgid == 1084 || msgid == 1094 || msgid == 1104 || msgid == 1114 ||
         msgid == 1124;
}

bool RtcmIsMsm7(uint16_t msgid) {
  return msgid == 1077 || msgid == 1087 || msgid == 1097 || msgid == 1107 || msgid == 1117 ||
         msgid == 1127;
}

Rtcm3RawBuf::Rtcm3RawBuf(std::string id) : Id(std::move(id)), buf_(std::make_shared<Storage>()) {
  buf_->fill(0);
}

void Rtcm3RawBuf::freshStorage() {
  // A frame that someone still holds must never change: give the next frame
  // new storage. Otherwise clear only what the last attempt wrote, which keeps
  // garbage between frames cheap while bytes beyond `size` still read as zero.
  if (buf_.use_count() > 1) {
    buf_ = std::make_shared<Storage>();
    buf_->fill(0);
  } else if (dirty_ > 0) {
    std::memset(buf_->data(), 0, dirty_);
  }
  dirty_ = 0;
}

void Rtcm3RawBuf::Reset() {
  decode_step_ = 0;
  if (NewBufOnReset) freshStorage();
  size_ = 0;
  rawlen_ = 0;
}

std::string Rtcm3RawBuf::BufAsHexStr(std::string_view separator) const {
  return BufToHexStr(GetRawBuf(), 0, separator);
}

uint8_t Rtcm3RawBuf::GetMsmSyncFlag() const { return ((*buf_)[78 / 8] >> (7 - 78 % 8)) & 1; }

void Rtcm3RawBuf::reportErr(int code, const std::string& text) {
  if (OnErr) {
    OnErr(code, text);
  } else if (OutputWarning) {
    logging::AppLogger().WarnTypef(LogTypeStr, "%s", text);
  }
}

int Rtcm3RawBuf::step(uint8_t b, uint64_t offset) {
  if (decode_step_ == -1) Reset();
  Storage& s = *buf_;
  switch (size_) {
    case 0:
      s[0] = b;
      size_ = 1;
      if (dirty_ < size_) dirty_ = size_;
      if (b == 0xD3) {
        frame_offset_ = offset;
        return kTaken;
      }
      decode_step_ = -1;
      return kAttemptEnded;
    case 1:
      s[1] = b;
      size_ = 2;
      if (dirty_ < size_) dirty_ = size_;
      if (b <= 3) return kTaken;
      decode_step_ = -1;
      // The byte that ended the attempt may itself start the next frame.
      if (b == 0xD3) step(b, offset);
      return kAttemptEnded;
    case 3:
      s[3] = b;
      size_ = 4;
      if (dirty_ < size_) dirty_ = size_;
      rawlen_ = static_cast<uint16_t>(((s[1] << 8) | s[2]) & 0x3FF);
      return kTaken;
    default:
      break;
  }
  s[size_] = b;
  ++size_;
  if (dirty_ < size_) dirty_ = size_;
  if (size_ >= Rtcm3MaxBufLen) {
    reportErr(kAttemptEnded, util::Sprintf("[%s]数据长度(%d)超长, 最大允许长度:%d, rtcmBuf:%s", Id,
                                           size_, Rtcm3MaxBufLen, BufAsHexStr("")));
    decode_step_ = -1;
    return kAttemptEnded;
  }
  if (size_ == rawlen_ + 6) return completeFrame();
  return kTaken;
}

int Rtcm3RawBuf::completeFrame() {
  const Storage& s = *buf_;
  const size_t body = static_cast<size_t>(size_) - 3;
  const uint32_t crc = CRC24QBuf({s.data(), body});
  const uint32_t got = (static_cast<uint32_t>(s[body]) << 16) |
                       (static_cast<uint32_t>(s[body + 1]) << 8) | s[body + 2];
  decode_step_ = -1;
  if (crc == got) {
    ++frames_out_;
    if (OnRtcmBuf) OnRtcmBuf(GetRawBuf());
    return kFrameDone;
  }
  reportErr(kCrcMismatch,
            util::Sprintf("[%s]CRC校验失败,%.8X!=%.8X, rtcmBuf:%s", Id, crc, got, BufAsHexStr("")));
  return kCrcMismatch;
}

std::vector<uint8_t> Rtcm3RawBuf::bytesAfterPreamble() const {
  return std::vector<uint8_t>(buf_->begin() + 1, buf_->begin() + size_);
}

void Rtcm3RawBuf::searchAgain(std::vector<uint8_t> pending, uint64_t pending_offset) {
  // A candidate failing during the search puts its own bytes after its preamble
  // back in front of what is left.
  size_t head = 0;
  while (head < pending.size()) {
    const uint64_t off = pending_offset + head;
    if (step(pending[head++], off) != kCrcMismatch) continue;
    std::vector<uint8_t> again = bytesAfterPreamble();
    again.insert(again.end(), pending.begin() + static_cast<std::ptrdiff_t>(head), pending.end());
    pending = std::move(again);
    pending_offset = frame_offset_ + 1;
    head = 0;
  }
}

void Rtcm3RawBuf::EndOfInput() {
  // A candidate cut off by the end may hide whole frames after its preamble.
  while (InFrame()) {
    if (OnCutOff) OnCutOff(frame_offset_, size_);
    std::vector<uint8_t> rest = bytesAfterPreamble();
    const uint64_t off = frame_offset_ + 1;
    decode_step_ = -1;
    searchAgain(std::move(rest), off);
  }
}

int Rtcm3RawBuf::InputBuf(uint8_t b) {
  const int r = step(b, in_offset_++);
  // A good frame may begin inside a candidate whose CRC failed.
  if (r == kCrcMismatch) searchAgain(bytesAfterPreamble(), frame_offset_ + 1);
  return r;
}

void Rtcm3RawBuf::takeWholeFrame(const uint8_t* p, uint16_t total) {
  // What step() leaves after feeding the frame byte by byte: the same storage
  // (fresh when held), zero beyond the frame as far as the last attempt wrote;
  // the copy covers the rest, so only what lies beyond the frame is cleared.
  if (decode_step_ == -1) {
    decode_step_ = 0;
    if (NewBufOnReset) {
      if (buf_.use_count() > 1) {
        buf_ = std::make_shared<Storage>();
        buf_->fill(0);
        dirty_ = 0;
      } else if (dirty_ > total) {
        std::memset(buf_->data() + total, 0, dirty_ - total);
        dirty_ = total;
      }
    }
  }
  std::memcpy(buf_->data(), p, total);
  if (dirty_ < total) dirty_ = total;
  size_ = total;
  rawlen_ = static_cast<uint16_t>(total - 6);
  frame_offset_ = in_offset_;
  in_offset_ += total;
}

void Rtcm3RawBuf::InputBlockBuf(std::span<const uint8_t> bytes) {
  // Same results as InputBuf byte by byte, with three shortcuts: a run of bytes
  // that cannot start a frame leaves only its last byte visible, a frame that
  // lies whole in the block is copied and checked in one go, and so is the rest
  // of a frame begun in an earlier block once its length is known.
  const uint8_t* p = bytes.data();
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    if (decode_step_ == -1 || size_ == 0) {
      if (*p == 0xD3) {
        const size_t avail = static_cast<size_t>(end - p);
        if (avail >= 6 && p[1] <= 3) {
          const size_t total = ((static_cast<size_t>(p[1]) << 8 | p[2]) & 0x3FF) + 6;
          if (total <= avail) {
            takeWholeFrame(p, static_cast<uint16_t>(total));
            p += total;
            // A good frame may begin inside a candidate whose CRC failed.
            if (completeFrame() == kCrcMismatch)
              searchAgain(bytesAfterPreamble(), frame_offset_ + 1);
            continue;
          }
        }
        InputBuf(*p++);
        continue;
      }
      const void* hit = std::memchr(p, 0xD3, static_cast<size_t>(end - p));
      const uint8_t* d3 = hit != nullptr ? static_cast<const uint8_t*>(hit) : end;
      in_offset_ += static_cast<uint64_t>(d3 - 1 - p);
      InputBuf(d3[-1]);
      p = d3;
      continue;
    }
    if (size_ >= 4) {
      const size_t frameEnd = static_cast<size_t>(rawlen_) + 6;
      if (frameEnd > size_) {
        size_t n = frameEnd - size_;
        if (n > static_cast<size_t>(end - p)) n = static_cast<size_t>(end - p);
        std::memcpy(buf_->data() + size_, p, n);
        size_ = static_cast<uint16_t>(size_ + n);
        if (dirty_ < size_) dirty_ = size_;
        in_offset_ += n;
        p += n;
        if (size_ == frameEnd && completeFrame() == kCrcMismatch) {
          searchAgain(bytesAfterPreamble(), frame_offset_ + 1);
        }
        continue;
      }
    }
    InputBuf(*p++);
  }
}

}  // namespace gnss
