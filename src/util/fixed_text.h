// Fixed-point text of a double, "%.<prec>f" as printf writes it, without heap
// use: the report formats many numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// Room for the longest text (DBL_MAX has 309 integer digits).
constexpr size_t kFixedBufSize = 336;
using FixedBuf = char[kFixedBufSize];

// "%.<prec>f" of x (prec 0..9) in `buf`: the decimal nearest to the exact binary
// value, ties to even (0.125 with prec 2 gives "0.12"); NaN and infinities as
// "NaN", "Inf", "-Inf"; empty for another prec.
std::string_view FixedText(FixedBuf& buf, double x, int prec);

// FixedText written at `p`, which has room for kFixedBufSize chars; returns the
// end of what it wrote.
char* PutFixed(char* p, double x, int prec);

// FixedText appended to `out`.
void AppendFixed(std::string& out, double x, int prec);

}  // namespace util
