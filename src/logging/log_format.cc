#include "logging/log_format.h"

#include <algorithm>

#include "util/date_text.h"

namespace logging {

namespace {

using util::DateForm;

std::string ZonedText(DateForm form, const util::ZonedTime& t) {
  return util::DateFormText(form, t.Civil(), t.Abbrev());
}

// PutDateForm into a cache entry; every text fits.
uint8_t Put(char* buf, size_t size, DateForm form, const util::CivilTime& c,
            std::string_view zone = {}) {
  return static_cast<uint8_t>(util::PutDateForm(buf, size, form, c, zone));
}

}  // namespace

std::string FmtLongDate(const util::ZonedTime& t) { return ZonedText(DateForm::kLongDate, t); }
std::string FmtShortDate(const util::ZonedTime& t) { return ZonedText(DateForm::kShortDate, t); }
std::string FmtELongDate(const util::ZonedTime& t) {
  return ZonedText(DateForm::kCompactLongDate, t);
}
std::string FmtEShortDate(const util::ZonedTime& t) {
  return ZonedText(DateForm::kCompactShortDate, t);
}
std::string FmtLongTime(const util::ZonedTime& t) { return ZonedText(DateForm::kLongTime, t); }
std::string FmtShortTime(const util::ZonedTime& t) { return ZonedText(DateForm::kShortTime, t); }

util::ZonedTime NowLocalFast() {
  struct ZoneCache {
    int64_t sec = INT64_MIN;
    util::ZonedTime zone;
  };
  thread_local ZoneCache cache;
  util::ZonedTime z;
  z.t = util::Time::Now();
  if (z.t.sec != cache.sec) {
    cache.zone = util::ZonedTime::Local(z.t);
    cache.sec = z.t.sec;
  }
  z.utc_offset = cache.zone.utc_offset;
  z.abbrev = cache.zone.abbrev;
  return z;
}

std::string NowString() { return util::DateFormText(DateForm::kDateTime, NowLocalFast().Civil()); }

LogFormatter::LogFormatter(std::string_view pattern) { SetPattern(pattern); }

void LogFormatter::SetPattern(std::string_view pattern) {
  pattern_ = std::string(pattern);
  lead_.clear();
  pieces_.clear();
  size_t pct = pattern.find('%');
  lead_ = std::string(pattern.substr(0, pct));
  while (pct != std::string_view::npos) {
    const size_t start = pct + 1;
    pct = pattern.find('%', start);
    const std::string_view piece =
        pattern.substr(start, pct == std::string_view::npos ? std::string_view::npos : pct - start);
    if (piece.empty()) continue;
    Piece p;
    p.token = kLogTokenLetters.find(piece[0]) != std::string_view::npos ? piece[0] : 0;
    p.literal = std::string(piece.substr(1));
    if (p.token == 0 && p.literal.empty()) continue;
    pieces_.push_back(std::move(p));
  }
}

void LogFormatter::Refresh(const util::ZonedTime& t) {
  const int64_t key = t.t.sec + t.utc_offset;
  if (key == cache_.key_sec && cache_.abbrev == t.abbrev) return;
  const util::CivilTime c = t.Civil();
  cache_.key_sec = key;
  cache_.abbrev = t.abbrev;
  cache_.abbrev.back() = '\0';
  const std::string_view zone(cache_.abbrev.data());
  cache_.nD = Put(cache_.D, sizeof cache_.D, DateForm::kLongDate, c);
  cache_.nd = Put(cache_.d, sizeof cache_.d, DateForm::kShortDate, c);
  cache_.nE = Put(cache_.E, sizeof cache_.E, DateForm::kCompactLongDate, c);
  cache_.ne = Put(cache_.e, sizeof cache_.e, DateForm::kCompactShortDate, c);
  cache_.nT = Put(cache_.T, sizeof cache_.T, DateForm::kLongTime, c, zone);
  cache_.nt = Put(cache_.t, sizeof cache_.t, DateForm::kShortTime, c);
}

void LogFormatter::Append(std::string& out, const LogRecord& r) {
  out.append(lead_);
  bool fresh = false;
  for (const Piece& p : pieces_) {
    switch (p.token) {
      case 'D':
      case 'd':
      case 'E':
      case 'e':
      case 'T':
      case 't':
        if (!fresh) {
          Refresh(r.Created);
          fresh = true;
        }
        break;
      default:
        break;
    }
    switch (p.token) {
      case 'D':
        out.append(cache_.D, cache_.nD);
        break;
      case 'd':
        out.append(cache_.d, cache_.nd);
        break;
      case 'E':
        out.append(cache_.E, cache_.nE);
        break;
      case 'e':
        out.append(cache_.e, cache_.ne);
        break;
      case 'T':
        out.append(cache_.T, cache_.nT);
        break;
      case 't':
        out.append(cache_.t, cache_.nt);
        break;
      case 'L':
        out.append(LevelName(r.Level));
        break;
      case 'M':
        out.append(r.Msg);
        break;
      case 'P':
        out.append(r.Typestr);
        break;
      case 'S':
        out.append(r.Source);
        break;
      case 's': {
        const size_t k = r.Source.rfind('/');
        out.append(k == std::string::npos ? std::string_view(r.Source)
                                          : std::string_view(r.Source).substr(k + 1));
        break;
      }
      default:
        break;
    }
    out.append(p.literal);
  }
}

std::vector<std::string> LinePatternFaults(std::string_view pattern) {
  std::vector<std::string> faults;
  bool message = false;
  for (size_t at = pattern.find('%'); at != std::string_view::npos;
       at = pattern.find('%', at + 1)) {
    if (at + 1 == pattern.size() || pattern[at + 1] == '%') {
      faults.push_back("\"%\" without a token letter prints nothing");
      continue;
    }
    const char letter = pattern[at + 1];
    if (letter == 'M') message = true;
    if (kLogTokenLetters.find(letter) == std::string_view::npos) {
      // A whole UTF-8 character, so that the warning shows what was written.
      size_t end = at + 2;
      while (end < pattern.size() && (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80)
        ++end;
      faults.push_back("unknown token \"" + std::string(pattern.substr(at, end - at)) +
                       "\" prints nothing");
    }
    ++at;  // the letter is not a "%" of its own
  }
  if (!message) faults.insert(faults.begin(), "no %M: records are written without their message");
  // "100%%" has two empty tokens; one warning says it.
  std::vector<std::string> once;
  for (std::string& f : faults) {
    if (std::find(once.begin(), once.end(), f) == once.end()) once.push_back(std::move(f));
  }
  return once;
}

std::string FormatLogRecord(std::string_view pattern, const LogRecord* record) {
  if (record == nullptr || pattern.empty()) return std::string();
  LogFormatter f(pattern);
  std::string out;
  out.reserve(64);
  f.Append(out, *record);
  return out;
}

}  // namespace logging
