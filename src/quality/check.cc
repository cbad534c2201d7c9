#include "quality/check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/sprintf.h"

namespace quality {

namespace {

struct OpName {
  Threshold::Op op;
  const char* text;
};
// Two-character operators first, so that ">=" is not read as ">".
constexpr OpName kOps[] = {{Threshold::Op::kGe, ">="},
                           {Threshold::Op::kLe, "<="},
                           {Threshold::Op::kEq, "="},
                           {Threshold::Op::kGt, ">"},
                           {Threshold::Op::kLt, "<"}};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

util::StatusOr<Threshold> ParseItem(std::string_view item) {
  const size_t at = item.find_first_of("<>=");
  if (at == std::string_view::npos) {
    return util::Status::InvalidInput("\"" + std::string(item) +
                                      "\": expected FIGURE>=N, FIGURE<=N, FIGURE=N, FIGURE>N or "
                                      "FIGURE<N");
  }
  Threshold t;
  t.figure = std::string(Trim(item.substr(0, at)));
  std::string_view rest = item.substr(at);
  bool found = false;
  for (const OpName& o : kOps) {
    if (rest.starts_with(o.text)) {
      t.op = o.op;
      rest.remove_prefix(std::string_view(o.text).size());
      found = true;
      break;
    }
  }
  const std::string number(Trim(rest));
  char* end = nullptr;
  const double v = number.empty() ? 0 : std::strtod(number.c_str(), &end);
  if (t.figure.empty() || !found || number.empty() || end != number.c_str() + number.size() ||
      !std::isfinite(v)) {
    return util::Status::InvalidInput("\"" + std::string(item) +
                                      "\": expected a figure's name, an operator (>= <= = > <) "
                                      "and a number");
  }
  t.value = v;
  return t;
}

}  // namespace

std::string Threshold::Text() const {
  for (const OpName& o : kOps) {
    if (o.op == op) return figure + o.text + Number(value);
  }
  return figure;
}

bool Threshold::Holds(double measured) const {
  switch (op) {
    case Op::kGe:
      return measured >= value;
    case Op::kLe:
      return measured <= value;
    case Op::kEq:
      return measured == value;
    case Op::kGt:
      return measured > value;
    case Op::kLt:
      return measured < value;
  }
  return false;
}

std::vector<Threshold> DefaultThresholds() {
  using Op = Threshold::Op;
  return {{"completeness", Op::kGe, 95},
          {"latency95", Op::kLe, 2},
          {"outages", Op::kEq, 0},
          {"slips/h", Op::kLe, 10}};
}

util::StatusOr<std::vector<Threshold>> ParseChecks(std::string_view text) {
  std::vector<Threshold> out = DefaultThresholds();
  text = Trim(text);
  if (text.empty() || text == "default") return out;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    util::StatusOr<Threshold> t = ParseItem(item);
    if (!t.ok()) return t.status();
    bool replaced = false;
    for (Threshold& d : out) {
      if (d.figure == t.value().figure) {
        d = t.value();
        replaced = true;
      }
    }
    if (!replaced) out.push_back(t.value());
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string Verdict::Text() const {
  const std::string name = "check " + threshold.Text();
  if (!measured) return name + ": not measured";
  return name + ": " + Number(*measured) + (Failed() ? ", failed" : ", passed");
}

std::vector<Verdict> Evaluate(const std::vector<Threshold>& thresholds,
                              const std::vector<observe::Figure>& figures) {
  std::vector<Verdict> out;
  for (const Threshold& t : thresholds) {
    Verdict v{t, std::nullopt};
    for (const observe::Figure& f : figures) {
      if (f.name != t.figure) continue;
      // The first value that fails stands for the figure; else the first.
      if (!v.measured || (t.Holds(*v.measured) && !t.Holds(f.value))) v.measured = f.value;
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace quality
