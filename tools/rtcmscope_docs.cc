// Writes the manual page or the bash completion of rtcmscope, both made from
// the option table that -h prints, so that they cannot disagree with it.
//   rtcmscope_docs man|completion OUTPUT
#include <cstdio>
#include <fstream>
#include <string>

#include "app/option_table.h"

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  if (what != "man" && what != "completion") {
    std::fputs("usage: rtcmscope_docs man|completion OUTPUT\n", stderr);
    return 2;
  }
  const std::string text = what == "man" ? app::ManPage() : app::BashCompletion();
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "rtcmscope_docs: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
