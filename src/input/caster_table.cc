#include "input/caster_table.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "input/net_connection.h"
#include "util/stop_flag.h"

namespace input {

namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t start = 0;
  for (;;) {
    const size_t semi = line.find(';', start);
    f.push_back(
        line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) return f;
    start = semi + 1;
  }
}

std::string Field(const std::vector<std::string_view>& f, size_t i) {
  return i < f.size() ? PrintableText(f[i], 120) : std::string();
}

void Pad(std::string& out, const std::string& text, size_t width) {
  out += text;
  out.append(width > text.size() ? width - text.size() : 0, ' ');
  out += "  ";
}

}  // namespace

void ForEachCasterStream(std::string_view text,
                         const std::function<void(const CasterStream&)>& visit) {
  size_t start = 0;
  CasterStream s;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 4) != "STR;") continue;
    const auto f = SplitFields(line);
    // STR;mountpoint;identifier;format;format-details;carrier;nav-system;network;country;latitude;longitude;...
    s.mountpoint = Field(f, 1);
    s.identifier = Field(f, 2);
    s.format = Field(f, 3);
    s.format_details = Field(f, 4);
    s.systems = Field(f, 6);
    s.latitude = Field(f, 9);
    s.longitude = Field(f, 10);
    visit(s);
  }
}

std::vector<CasterStream> ParseCasterTable(std::string_view text) {
  std::vector<CasterStream> streams;
  ForEachCasterStream(text, [&](const CasterStream& s) { streams.push_back(s); });
  return streams;
}

namespace {

constexpr std::array<const char*, 6> kHeads = {"MOUNTPOINT", "FORMAT",    "SYSTEMS",
                                               "LATITUDE",   "LONGITUDE", "IDENTIFIER"};
using Widths = std::array<size_t, kHeads.size()>;

std::array<const std::string*, kHeads.size()> Columns(const CasterStream& s) {
  return {&s.mountpoint, &s.format, &s.systems, &s.latitude, &s.longitude, &s.identifier};
}

Widths HeadWidths() {
  Widths w{};
  for (size_t i = 0; i < kHeads.size(); ++i) w[i] = std::string_view(kHeads[i]).size();
  return w;
}

void Widen(Widths& w, const CasterStream& s) {
  const auto cols = Columns(s);
  for (size_t i = 0; i < cols.size(); ++i) w[i] = std::max(w[i], cols[i]->size());
}

void AppendHead(std::string& out, const Widths& w) {
  for (size_t i = 0; i < kHeads.size(); ++i) Pad(out, kHeads[i], w[i]);
  out += "FORMAT-DETAILS\n";
}

void AppendRow(std::string& out, const Widths& w, const CasterStream& s) {
  const auto cols = Columns(s);
  for (size_t i = 0; i < cols.size(); ++i) Pad(out, *cols[i], w[i]);
  out += s.format_details;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += '\n';
}

}  // namespace

std::string FormatCasterTable(const std::vector<CasterStream>& streams) {
  Widths w = HeadWidths();
  for (const auto& s : streams) Widen(w, s);
  std::string out;
  AppendHead(out, w);
  for (const auto& s : streams) AppendRow(out, w, s);
  return out;
}

size_t WriteCasterTable(std::string_view text, const std::function<void(std::string_view)>& write) {
  constexpr size_t kPiece = 64 * 1024;
  Widths w = HeadWidths();
  size_t rows = 0;
  ForEachCasterStream(text, [&](const CasterStream& s) {
    Widen(w, s);
    ++rows;
  });
  std::string out;
  AppendHead(out, w);
  ForEachCasterStream(text, [&](const CasterStream& s) {
    AppendRow(out, w, s);
    if (out.size() >= kPiece) {
      write(out);
      out.clear();
    }
  });
  write(out);
  return rows;
}

std::string MountpointList(const std::vector<CasterStream>& streams, size_t max) {
  std::string out;
  const size_t n = std::min(max, streams.size());
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += streams[i].mountpoint;
  }
  if (streams.size() > n) out += " and " + std::to_string(streams.size() - n) + " more";
  return out;
}

util::StatusOr<FetchedTable> FetchCasterTable(const StreamUrl& url, const NetSettings& settings,
                                              std::chrono::milliseconds silence) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kStep{200};
  NetConnection conn(url, settings);
  Clock::duration waited{};
  uint64_t received = 0;
  std::array<uint8_t, 4096> buf;
  for (;;) {
    if (util::StopRequested()) return util::Status::Stopped("stopped before the table came");
    if (waited >= silence) return util::Status::IOError("no complete answer in time");
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(silence - waited);
    const auto before = Clock::now();
    const ReadOutcome r = conn.Read(buf, std::min(left, kStep));
    if (r.status == ReadStatus::kError) return util::Status::IOError(r.error);
    if (r.status == ReadStatus::kEnd) {
      FetchedTable table{conn.TakeTable(), conn.TableCut()};
      // A line cut by the limit is no record.
      if (table.cut) table.text.resize(table.text.rfind('\n') + 1);
      return table;
    }
    // Only silence counts: a large table on a slow link may take its time.
    waited = conn.Received() != received ? Clock::duration{} : waited + (Clock::now() - before);
    received = conn.Received();
  }
}

util::StatusOr<GgaPosition> MountpointPosition(const StreamUrl& url, const NetSettings& settings,
                                               std::chrono::milliseconds silence) {
  StreamUrl table_url = url;
  table_url.mountpoint.clear();
  auto table = FetchCasterTable(table_url, settings, silence);
  if (!table.ok()) return util::Status::IOError("the caster's table: " + table.status().message());
  std::optional<GgaPosition> found;
  bool listed = false;
  ForEachCasterStream(table.value().text, [&](const CasterStream& s) {
    if (listed || s.mountpoint != url.mountpoint) return;
    listed = true;
    found = TablePosition(s.latitude, s.longitude);
  });
  const std::string mount = PrintableText(url.mountpoint);
  if (!listed) return util::Status::NotFound("the caster's table does not list " + mount);
  if (!found) return util::Status::NotFound("the caster's table gives " + mount + " no position");
  return *found;
}

}  // namespace input
