/*
 * Implements a printf-style formatter over a span of Value arguments. AppendSprintf scans the
 * format and copies literal text. It parses each directive's flags, width, precision and verb into
 * a Spec and hands the next argument to FormatOne. FormatOne dispatches by verb and value kind to
 * the integer, float, hex-text or quoting helpers, and each of them ends in Pad, which applies the
 * width. A verb that does not fit the value's kind renders as %!verb(kind=value), and unused
 * arguments are listed at the end as %!(EXTRA ...). Value::AppendDefault gives the plain form used
 * by %v, %s, bad-verb reports, EXTRA and JoinValues.
 */
#include "util/sprintf.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace util {

namespace {

// One parsed directive; width and prec stay -1 when the format gives none.
struct Spec {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int prec = -1;
  char verb = 0;
};

// Kind names for bad-verb and EXTRA reports; a Float reports float32 or float64 by is_float32, and
// the final return covers any kind value outside the listed cases.
const char* KindName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return "<nil>";
    case Value::Kind::Int:
      return "int";
    case Value::Kind::Uint:
      return "uint";
    case Value::Kind::Float:
      return v.is_float32() ? "float32" : "float64";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Text:
      return "string";
    case Value::Kind::Time:
      return "time.Time";
    case Value::Kind::Pointer:
      return "pointer";
  }
  return "?";
}

// Pads `body` (already rendered, sign included) to the directive's width.
void Pad(std::string& out, std::string_view body, const Spec& sp, bool numeric) {
  const int len = static_cast<int>(body.size());
  // A width not given (-1), or no wider than the body, leaves the body unpadded.
  if (sp.width <= len) {
    out.append(body);
    return;
  }
  const size_t fill = static_cast<size_t>(sp.width - len);
  if (sp.minus) {
    out.append(body);
    out.append(fill, ' ');
  } else if (sp.zero && numeric) {
    // Zeros go after a leading sign, so -5 at width 4 gives -005 rather than 00-5.
    size_t signlen =
        (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out.append(body.substr(0, signlen));
    out.append(fill, '0');
    out.append(body.substr(signlen));
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// Writes the shortest digits that read back to the same value, as a float when f32 is set, and
// spells NaN and infinities as words.
void AppendShortestG(std::string& out, double d, bool f32) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
    return;
  }
  // Shortest round-trip digits in scientific form, then laid out the way the
  // default float form does: exponent form when exp < -4 || exp >= 6.
  char buf[64];
  std::to_chars_result r;
  if (f32) {
    // Converting to float first yields the shortest digits of the 32-bit value, so 0.1f prints as
    // 0.1 rather than the longer expansion of its double.
    r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d), std::chars_format::scientific);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  }
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t epos = sci.find('e');
  std::string_view mant = sci.substr(0, epos);
  // The text after 'e' is a signed decimal exponent: 1.5e+07 gives 7.
  int exp = std::atoi(std::string(sci.substr(epos + 1)).c_str());
  bool neg = false;
  if (!mant.empty() && mant[0] == '-') {
    neg = true;
    mant.remove_prefix(1);
  }
  std::string digits;
  // Mantissa digits without the point: 1.2345e+02 gives 12345.
  for (char c : mant)
    if (c != '.') digits += c;
  if (neg) out += '-';
  // 1234567.0 arrives as 1.234567e+06; exp 6 selects exponent form, and the exponent always has at
  // least two digits.
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    int ae = exp < 0 ? -exp : exp;
    if (ae < 10) out += '0';
    out += std::to_string(ae);
    return;
  }
  // 1.2e-04 with exp -4 gives "0.", then -exp-1 = 3 zeros, then 12, which is 0.00012.
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
    return;
  }
  // exp+1 digits go before the point: 1.5e+02 gives 150 (15 padded with one zero), and 1.2345e+02
  // gives 123.45.
  const size_t intlen = static_cast<size_t>(exp) + 1;
  if (digits.size() <= intlen) {
    out += digits;
    out.append(intlen - digits.size(), '0');
  } else {
    out.append(digits, 0, intlen);
    out += '.';
    out.append(digits, intlen);
  }
}

// Prints the civil fields as zero-padded year-month-day hour:minute:second, then an optional
// fraction and a fixed +0000 UTC suffix.
void AppendTimeDefault(std::string& out, const Time& t) {
  const CivilTime c = t.Civil();
  fmt::format_to(std::back_inserter(out), "{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", c.year,
                 c.month, c.day, c.hour, c.minute, c.second);
  // Nine fraction digits are trimmed of trailing zeros, so 500000000 ns prints as .5; a nonzero
  // nsec leaves a nonzero digit, which ends the trim.
  if (c.nsec != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09d", c.nsec);
    std::string_view f(frac);
    while (f.back() == '0') f.remove_suffix(1);
    out.append(f);
  }
  out += " +0000 UTC";
}

// Renders an Int, Uint or Bool in the given base with sign, prefix, precision zeros and width.
void AppendInt(std::string& out, const Value& v, const Spec& sp, int base, bool upper) {
  bool neg = false;
  uint64_t mag;
  if (v.kind() == Value::Kind::Int) {
    neg = v.AsInt() < 0;
    // The negation is done in unsigned arithmetic, so the most negative value gets its magnitude
    // without signed overflow.
    mag = neg ? (~static_cast<uint64_t>(v.AsInt()) + 1) : static_cast<uint64_t>(v.AsInt());
  } else if (v.kind() == Value::Kind::Bool) {
    mag = v.AsBool() ? 1 : 0;
  } else {
    mag = v.AsUint();
  }
  // 80 chars hold any 64-bit magnitude, even in base 2 (64 digits).
  char digits[80];
  auto r = std::to_chars(digits, digits + sizeof digits, mag, base);
  std::string_view ds(digits, static_cast<size_t>(r.ptr - digits));
  std::string body;
  if (neg)
    body += '-';
  else if (sp.plus)
    body += '+';
  else if (sp.space)
    body += ' ';
  // # adds a prefix only in base 16; octal and binary get none.
  if (sp.sharp && base == 16) body += upper ? "0X" : "0x";
  // Precision is a minimum digit count: %.5d of 42 gives 00042.
  if (sp.prec >= 0 && static_cast<int>(ds.size()) < sp.prec) {
    body.append(static_cast<size_t>(sp.prec) - ds.size(), '0');
  }
  // %.0d of zero prints no digits, only the sign and padding.
  if (sp.prec == 0 && mag == 0) ds = "";
  if (upper) {
    // to_chars writes lowercase letters, so %X shifts them to uppercase.
    for (char c : ds) body += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  } else {
    body.append(ds);
  }
  Spec s2 = sp;
  if (sp.prec >= 0) s2.zero = false;  // precision wins over the zero flag
  Pad(out, body, s2, true);
}

// Formats a double by verb; f32 only affects the shortest-digits form.
void AppendFloat(std::string& out, double d, const Spec& sp, bool f32) {
  std::string body;
  auto bi = std::back_inserter(body);
  // NaN and infinities never zero-pad, and the space flag is ignored for them; only + adds a sign.
  if (std::isnan(d) || std::isinf(d)) {
    if (std::isnan(d))
      body = sp.plus ? "+NaN" : "NaN";
    else
      body = d > 0 ? (sp.plus ? "+Inf" : "Inf") : "-Inf";
    Spec s2 = sp;
    s2.zero = false;
    Pad(out, body, s2, false);
    return;
  }
  const int prec = sp.prec;
  switch (sp.verb) {
    case 'f':
    case 'F':
      // A missing precision means six digits after the point for f and e.
      fmt::format_to(bi, "{:.{}f}", d, prec < 0 ? 6 : prec);
      break;
    case 'e':
      fmt::format_to(bi, "{:.{}e}", d, prec < 0 ? 6 : prec);
      break;
    case 'E':
      fmt::format_to(bi, "{:.{}E}", d, prec < 0 ? 6 : prec);
      break;
    case 'g':
    case 'G':
    default:
      // Without a precision, g uses the shortest round-trip digits; with one, {fmt}'s g is used,
      // and a precision of 0 is raised to 1.
      if (prec < 0) {
        AppendShortestG(body, d, f32);
      } else {
        fmt::format_to(bi, "{:.{}g}", d, prec == 0 ? 1 : prec);
      }
      break;
  }
  // The + or space flag is added after rendering, and only when the text does not already start
  // with a minus.
  if (sp.plus && !body.empty() && body[0] != '-')
    body.insert(body.begin(), '+');
  else if (sp.space && !body.empty() && body[0] != '-')
    body.insert(body.begin(), ' ');
  Pad(out, body, sp, true);
}

// Reports a verb that does not fit the value: %d of the Text hi gives %!d(string=hi).
void AppendBadVerb(std::string& out, const Value& v, char verb) {
  out += "%!";
  out += verb;
  out += '(';
  if (v.kind() == Value::Kind::Nil) {
    out += "<nil>";
  } else {
    out += KindName(v);
    out += '=';
    v.AppendDefault(out);
  }
  out += ')';
}

// Writes two hex digits per byte, high nibble first: "Hi" gives 4869. Zero padding is not applied
// because the body is passed as non-numeric.
void AppendHexText(std::string& out, std::string_view s, const Spec& sp, bool upper) {
  std::string body;
  const char* digs = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned char c : s) {
    body += digs[c >> 4];
    body += digs[c & 15];
  }
  Pad(out, body, sp, false);
}

// Dispatches on the verb, then on the kind; any pair not handled breaks out to the bad-verb report
// at the end.
void FormatOne(std::string& out, const Value& v, const Spec& sp) {
  using K = Value::Kind;
  switch (sp.verb) {
    case 'v': {
      // %v of a float is rerouted through the g verb, so flags and precision still apply; integers
      // go through base 10, and other kinds print their default form padded.
      if (v.kind() == K::Float) {
        AppendFloat(out, v.AsFloat(),
                    Spec{sp.minus, sp.plus, sp.sharp, sp.space, sp.zero, sp.width, sp.prec, 'g'},
                    v.is_float32());
        return;
      }
      if (v.kind() == K::Int || v.kind() == K::Uint) {
        AppendInt(out, v, sp, 10, false);
        return;
      }
      std::string body;
      v.AppendDefault(body);
      Pad(out, body, sp, false);
      return;
    }
    case 'd':
      if (v.kind() == K::Int || v.kind() == K::Uint) {
        AppendInt(out, v, sp, 10, false);
        return;
      }
      break;
    case 'x':
    case 'X':
      if (v.kind() == K::Int || v.kind() == K::Uint) {
        AppendInt(out, v, sp, 16, sp.verb == 'X');
        return;
      }
      if (v.kind() == K::Text) {
        AppendHexText(out, v.AsText(), sp, sp.verb == 'X');
        return;
      }
      break;
    case 'o':
      if (v.kind() == K::Int || v.kind() == K::Uint) {
        AppendInt(out, v, sp, 8, false);
        return;
      }
      break;
    case 'b':
      if (v.kind() == K::Int || v.kind() == K::Uint) {
        AppendInt(out, v, sp, 2, false);
        return;
      }
      break;
    case 'c':
      if (v.kind() == K::Int || v.kind() == K::Uint) {
        // Encodes the value as UTF-8 of up to three bytes: 0xE9 gives C3 A9. Values from 0x10000
        // up, including negative Ints wrapped to large unsigned values, get a fixed three-byte
        // sequence.
        const uint64_t c = v.kind() == K::Int ? static_cast<uint64_t>(v.AsInt()) : v.AsUint();
        std::string body;
        if (c < 0x80) {
          body += static_cast<char>(c);
        } else if (c < 0x800) {
          body += static_cast<char>(0xC0 | (c >> 6));
          body += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
          body += static_cast<char>(0xE0 | (c >> 12));
          body += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          body += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          body += "\xEF\xBF\xBD";
        }
        Pad(out, body, sp, false);
        return;
      }
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (v.kind() == K::Float) {
        AppendFloat(out, v.AsFloat(), sp, v.is_float32());
        return;
      }
      // Integers under float verbs are converted to double, so magnitudes above 2^53 can lose low
      // digits.
      if (v.kind() == K::Int) {
        AppendFloat(out, static_cast<double>(v.AsInt()), sp, false);
        return;
      }
      if (v.kind() == K::Uint) {
        AppendFloat(out, static_cast<double>(v.AsUint()), sp, false);
        return;
      }
      break;
    case 's': {
      if (v.kind() == K::Text) {
        std::string_view t = v.AsText();
        // Precision cuts the text by bytes: %.2s of hello gives he.
        if (sp.prec >= 0 && static_cast<size_t>(sp.prec) < t.size())
          t = t.substr(0, static_cast<size_t>(sp.prec));
        Pad(out, t, sp, false);
        return;
      }
      std::string body;
      v.AppendDefault(body);
      Pad(out, body, sp, false);
      return;
    }
    case 'q':
      if (v.kind() == K::Text) {
        std::string body;
        AppendQuoted(body, v.AsText());
        Pad(out, body, sp, false);
        return;
      }
      break;
    case 't':
      if (v.kind() == K::Bool) {
        Pad(out, v.AsBool() ? "true" : "false", sp, false);
        return;
      }
      break;
    case 'p':
      if (v.kind() == K::Pointer || v.kind() == K::Nil) {
        // %p prints lowercase hex with 0x, for Nil as well as Pointer.
        std::string body = fmt::format("0x{:x}", reinterpret_cast<uintptr_t>(v.AsPointer()));
        Pad(out, body, sp, false);
        return;
      }
      break;
    default:
      break;
  }
  AppendBadVerb(out, v, sp.verb);
}

}  // namespace

// Each kind's plain form: floats use the shortest digits and pointers use lowercase hex with 0x.
void Value::AppendDefault(std::string& out) const {
  switch (kind_) {
    case Kind::Nil:
      out += "<nil>";
      return;
    case Kind::Int:
      fmt::format_to(std::back_inserter(out), "{}", u_.i);
      return;
    case Kind::Uint:
      fmt::format_to(std::back_inserter(out), "{}", u_.u);
      return;
    case Kind::Float:
      AppendShortestG(out, u_.d, float32_);
      return;
    case Kind::Bool:
      out += u_.b ? "true" : "false";
      return;
    case Kind::Text:
      out.append(text_);
      return;
    case Kind::Time:
      AppendTimeDefault(out, time_);
      return;
    case Kind::Pointer:
      fmt::format_to(std::back_inserter(out), "0x{:x}", reinterpret_cast<uintptr_t>(u_.p));
      return;
  }
}

// Wraps the text in double quotes. Printable ASCII passes through, while quote, backslash and
// named controls get C-style escapes.
void AppendQuoted(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          // Other control bytes and DEL become \x with two lowercase hex digits: 0x1B gives \x1b.
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Multi-byte UTF-8: keep a valid sequence, escape a stray byte.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // A sequence cut off by the end of the text, or with a bad continuation byte, escapes only its
    // lead byte; the loop then looks at the following bytes one at a time.
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (ok && n == 3) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      // Rejects overlong three-byte forms (E0 followed by 80–9F) and surrogates (ED followed by
      // A0–BF).
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) ok = false;
    }
    if (ok && n == 4) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      // Rejects overlong four-byte forms (F0 followed by 80–8F) and code points past U+10FFFF (F4
      // followed by 90 or more).
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) ok = false;
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    }
  }
  out += '"';
}

void AppendSprintf(std::string& out, std::string_view format, std::span<const Value> args) {
  size_t argi = 0;
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    // Literal text up to the next % is copied in one append.
    size_t j = format.find('%', i);
    if (j == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, j - i));
    i = j + 1;
    // A lone % at the end of the format prints %!(NOVERB).
    if (i >= n) {
      out += "%!(NOVERB)";
      break;
    }
    Spec sp;
    // Flags may repeat in any order. A 0 here is always a flag, so a width starts with a nonzero
    // digit: %05d is the 0 flag with width 5.
    for (; i < n; ++i) {
      const char c = format[i];
      if (c == '-')
        sp.minus = true;
      else if (c == '+')
        sp.plus = true;
      else if (c == '#')
        sp.sharp = true;
      else if (c == ' ')
        sp.space = true;
      else if (c == '0')
        sp.zero = !sp.minus;
      else
        break;
    }
    // - overrides 0 whichever comes first: %-05d pads with blanks on the right.
    if (sp.minus) sp.zero = false;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (format[i] - '0');
      // Width and precision are capped at 1000000, so long digit runs cannot overflow int.
      if (sp.width > 1000000) sp.width = 1000000;
      ++i;
    }
    if (i < n && format[i] == '.') {
      ++i;
      // A point with no digits means precision 0: %.f of 2.5 gives 2.
      sp.prec = 0;
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        sp.prec = sp.prec * 10 + (format[i] - '0');
        if (sp.prec > 1000000) sp.prec = 1000000;
        ++i;
      }
    }
    // A format that ends inside a directive, such as %5, gives %!(NOVERB) and stops.
    if (i >= n) {
      out += "%!(NOVERB)";
      break;
    }
    sp.verb = format[i++];
    // %% takes no argument and ignores any flags or width.
    if (sp.verb == '%') {
      out += '%';
      continue;
    }
    // A directive past the last argument renders as %!verb(MISSING) and consumes nothing.
    if (argi >= args.size()) {
      out += "%!";
      out += sp.verb;
      out += "(MISSING)";
      continue;
    }
    FormatOne(out, args[argi++], sp);
  }
  // Unused arguments are listed by kind and default form: an unused Int 1 and Text x give %!(EXTRA
  // int=1, string=x).
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      out += KindName(args[k]);
      out += '=';
      args[k].AppendDefault(out);
    }
    out += ')';
  }
}

std::string SprintfV(std::string_view format, std::span<const Value> args) {
  std::string out;
  // The reserve is only a size hint: the format length plus 16 bytes per argument.
  out.reserve(format.size() + 16 * args.size());
  AppendSprintf(out, format, args);
  return out;
}

std::string JoinValues(std::span<const Value> args) {
  std::string out;
  for (size_t k = 0; k < args.size(); ++k) {
    // A blank goes between neighbours only when neither is Text: 1, 2 gives "1 2", but "a", 1
    // gives a1.
    if (k > 0 && args[k].kind() != Value::Kind::Text && args[k - 1].kind() != Value::Kind::Text) {
      out += ' ';
    }
    args[k].AppendDefault(out);
  }
  return out;
}

}  // namespace util
