#include "quality/declared_section.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "observe/json_out.h"
#include "rtcm/message.h"
#include "util/sprintf.h"

namespace quality {

namespace {

std::string Interval(const std::optional<double>& s) {
  return s ? util::Sprintf("%.1f", *s) : std::string("-");
}

void JsonInterval(observe::JsonOut& out, std::string_view key, const std::optional<double>& s) {
  out.Key(key);
  if (s) {
    out.Fixed(*s, 3);
  } else {
    out.Null();
  }
}

}  // namespace

std::map<uint16_t, std::optional<double>> ParseFormatDetails(std::string_view text) {
  std::map<uint16_t, std::optional<double>> out;
  size_t i = 0;
  while (i < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    unsigned long msg = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      msg = std::min(msg * 10 + static_cast<unsigned long>(text[i] - '0'), 100000ul);
      ++i;
    }
    std::optional<double> interval;
    if (i < text.size() && text[i] == '(') {
      const size_t close = text.find(')', i);
      const std::string inner(text.substr(
          i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
      char* end = nullptr;
      const double v = std::strtod(inner.c_str(), &end);
      if (!inner.empty() && end == inner.c_str() + inner.size()) interval = v;
      i = close == std::string_view::npos ? text.size() : close + 1;
    }
    if (msg > 0 && msg < 4096) out[static_cast<uint16_t>(msg)] = interval;
  }
  return out;
}

DeclaredSection::DeclaredSection(const observe::StreamSummary& summary,
                                 std::optional<CasterDeclaration> caster)
    : summary_(summary), caster_(std::move(caster)) {
  if (caster_ && caster_->error.empty()) table_ = ParseFormatDetails(caster_->formatDetails);
}

void DeclaredSection::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame || e.frame == nullptr || e.frame->decoded == nullptr) {
    return;
  }
  const auto* p = std::get_if<rtcm::SystemParameters>(&e.frame->decoded->record);
  if (p == nullptr || e.frame->decodeFailed) return;
  any1013_ = true;
  for (size_t i = 0; i < p->announced_read; ++i) {
    announced_[p->announced[i].msg] = p->announced[i].interval;
  }
}

std::vector<DeclaredSection::Row> DeclaredSection::rows() const {
  std::vector<Row> out;
  for (uint16_t id = 0; id < 4096; ++id) {
    const auto* m = summary_.Msg(id);
    const auto a = announced_.find(id);
    const auto t = table_.find(id);
    if (m == nullptr && a == announced_.end() && t == table_.end()) continue;
    Row r;
    r.msg = id;
    if (a != announced_.end()) {
      r.in1013 = true;
      r.announced = a->second;
    }
    if (t != table_.end()) {
      r.inTable = true;
      r.table = t->second;
    }
    if (m != nullptr) {
      r.count = m->count;
      if (const auto med = m->MedianMs()) r.measured = *med / 1000.0;
    }
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> DeclaredSection::Lines() const {
  std::vector<std::string> out;
  if (!any1013_ && !caster_) return out;
  out.push_back("declared against measured (intervals in s: 1013, the caster table, the input):");
  if (caster_ && !caster_->error.empty()) out.push_back("  caster table: " + caster_->error);
  const bool tableOk = caster_ && caster_->error.empty();
  std::string never, not1013, notTable;
  std::vector<std::vector<std::string>> table = {{"msg", "1013", "table", "measured", "count"}};
  for (const Row& r : rows()) {
    if ((r.in1013 || r.inTable) && r.count == 0) never += util::Sprintf(" %d", r.msg);
    if (r.count > 0 && any1013_ && !r.in1013) not1013 += util::Sprintf(" %d", r.msg);
    if (r.count > 0 && tableOk && !r.inTable) notTable += util::Sprintf(" %d", r.msg);
    table.push_back({std::to_string(r.msg), r.in1013 ? Interval(r.announced) : "-",
                     r.inTable ? Interval(r.table) : "-", Interval(r.measured),
                     std::to_string(r.count)});
  }
  std::vector<size_t> w(5, 0);
  for (const auto& row : table) {
    for (size_t i = 0; i < row.size(); ++i) w[i] = std::max(w[i], row[i].size());
  }
  for (const auto& row : table) {
    std::string line = " ";
    for (size_t i = 0; i < row.size(); ++i) {
      line += std::string(w[i] - row[i].size() + 2, ' ') + row[i];
    }
    out.push_back(line);
  }
  out.push_back("  declared, never seen:" + (never.empty() ? std::string(" none") : never));
  if (any1013_) out.push_back("  seen, not in 1013:" + (not1013.empty() ? " none" : not1013));
  if (tableOk) {
    out.push_back("  seen, not in the caster table:" + (notTable.empty() ? " none" : notTable));
  }
  return out;
}

void DeclaredSection::Json(observe::JsonOut& out) const {
  if (!any1013_ && !caster_) return;
  out.Room(64);
  out.Key("declared");
  out.Raw("{\"caster_error\":");
  if (caster_ && !caster_->error.empty()) {
    out.Room(8 * caster_->error.size() + 8);
    out.Str(caster_->error);
  } else {
    out.Null();
  }
  out.Room(32);
  out.Key("messages");
  out.Char('[');
  bool first = true;
  for (const Row& r : rows()) {
    out.Room(256);
    if (!first) out.Char(',');
    first = false;
    out.Raw("{\"msg\":");
    out.U64(r.msg);
    out.Key("in_1013");
    out.Bool(r.in1013);
    JsonInterval(out, "announced_s", r.announced);
    out.Key("in_table");
    out.Bool(r.inTable);
    JsonInterval(out, "table_s", r.table);
    JsonInterval(out, "measured_s", r.measured);
    out.Key("count");
    out.U64(r.count);
    out.Char('}');
  }
  out.Room(4);
  out.Raw("]}");
}

}  // namespace quality
