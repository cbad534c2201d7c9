#include "rinex/nav_file.h"

#include <algorithm>
#include <cstdio>

#include "rinex/rinex_text.h"

namespace rinex {

NavFile::NavFile(std::string program, util::Time created, int version)
    : program_(std::move(program)), created_(created), version_(version) {}

int NavFile::header(std::string& out) {
  if (headerDone_) return 0;
  headerDone_ = true;
  AppendHeaderLine(out,
                   version_ == 4 ? "     4.00           NAVIGATION DATA     M"
                                 : "     3.05           N: GNSS NAV DATA    M: Mixed",
                   "RINEX VERSION / TYPE");
  const util::CivilTime c = created_.Civil();
  char date[32];
  std::snprintf(date, sizeof date, "%04lld%02d%02d %02d%02d%02d UTC",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  std::string pgm = program_.substr(0, 20);
  pgm.resize(40, ' ');
  AppendHeaderLine(out, pgm + date, "PGM / RUN BY / DATE");
  int lines = 3;
  if (leap_ >= 0) {
    char leap[16];
    std::snprintf(leap, sizeof leap, "%6d", leap_);
    AppendHeaderLine(out, leap, "LEAP SECONDS");
    ++lines;
  }
  AppendHeaderLine(out, "", "END OF HEADER");
  return lines;
}

int NavFile::Take(const rtcm::Record& r, const NavContext& ctx, std::string& out) {
  const std::optional<NavKey> key = KeyOf(r);
  if (!key || !written_.insert(*key).second) return 0;
  int lines = header(out);
  const std::string text = NavRecordText(r, ctx);
  if (version_ == 4 && text.size() >= 3) {
    out += "> EPH " + text.substr(0, 3) + " " + NavMessageType(r) + "\n";
    ++lines;
  }
  out += text;
  ++records_;
  return lines + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

int NavFile::Finish(std::string& out) { return header(out); }

}  // namespace rinex
