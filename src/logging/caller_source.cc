#include "logging/caller_source.h"

#include <cctype>
#include <charconv>
#include <unordered_map>

#include "util/per_thread.h"

namespace logging {

namespace {

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// At `i` stands the keyword "operator" (not part of a longer identifier).
bool OperatorAt(std::string_view s, size_t i) {
  if (s.compare(i, 8, "operator") != 0) return false;
  if (i > 0 && IsIdentChar(s[i - 1])) return false;
  return i + 8 >= s.size() || !IsIdentChar(s[i + 8]);
}

// Skips "operator<sym>" or "operator <type>", returning the index of the "(" of
// its parameter list (or the end).
size_t SkipOperator(std::string_view s, size_t i) {
  size_t j = i + 8;
  if (j < s.size() && s[j] == '(' && j + 1 < s.size() && s[j + 1] == ')') return j + 2;
  if (j < s.size() && s[j] == ' ') {
    int angle = 0;
    while (j < s.size() && !(s[j] == '(' && angle == 0)) {
      if (s[j] == '<') ++angle;
      if (s[j] == '>' && angle > 0) --angle;
      ++j;
    }
    return j;
  }
  while (j < s.size() && s[j] != '(') ++j;
  return j;
}

}  // namespace

std::string QualifiedFunctionName(std::string_view s) {
  const size_t with = s.find(" [with ");
  if (with != std::string_view::npos) s = s.substr(0, with);
  int angle = 0, paren = 0;
  size_t name_start = 0;
  size_t name_end = s.size();
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (angle == 0 && paren == 0 && c == 'o' && OperatorAt(s, i)) {
      i = SkipOperator(s, i);
      if (i < s.size() && s[i] == '(') {
        name_end = i;
        break;
      }
      continue;
    }
    if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) --angle;
    } else if (c == '(' && angle == 0 && paren == 0) {
      const std::string_view rest = s.substr(i);
      if (rest.starts_with("(anonymous namespace)")) {
        i += 21;
        continue;
      }
      if (rest.size() > 1 && (rest[1] == '*' || rest[1] == '&')) {
        // "(* name(params))(...)": a function returning a function pointer.
        i += 2;
        while (i < s.size() && s[i] == ' ') ++i;
        name_start = i;
        continue;
      }
      name_end = i;
      break;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if (c == ' ' && angle == 0 && paren == 0) {
      name_start = i + 1;
    }
    ++i;
  }
  std::string out(s.substr(name_start, name_end - name_start));
  for (size_t pos = s.find("::<lambda", name_end); pos != std::string_view::npos;
       pos = s.find("::<lambda", pos + 9)) {
    out += "::<lambda>";
  }
  return out;
}

void AppendCallerSource(std::string& out, const std::source_location& caller) {
  const char* fn = caller.function_name();
  if (fn == nullptr || *fn == '\0') return;
  // Runs of records come from one call site (the report's lines from one): the
  // last site's text is kept whole.
  struct LastSite {
    const char* fn = nullptr;
    uint_least32_t line = 0;
    std::string text;
  };
  auto& last = util::PerThread<LastSite, LastSite>();
  if (fn == last.fn && caller.line() == last.line) {
    out.append(last.text);
    return;
  }
  // The signature text of a call site is a constant: parse each one once.
  struct CallerNames {};
  auto& names = util::PerThread<std::unordered_map<const char*, std::string>, CallerNames>();
  auto it = names.find(fn);
  if (it == names.end()) it = names.emplace(fn, QualifiedFunctionName(fn)).first;
  last.fn = fn;
  last.line = caller.line();
  last.text = it->second;
  last.text.push_back(':');
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, caller.line());
  last.text.append(digits, r.ptr);
  out.append(last.text);
}

std::string CallerSource(const std::source_location& caller) {
  std::string out;
  AppendCallerSource(out, caller);
  return out;
}

}  // namespace logging
