// Our RINEX files read back by another program: rnx2rtkp's single-point
// solution from -rinex-obs and -rinex-nav equals, epoch by epoch, the one it
// computes from convbin's files of the same capture (fixture made by the
// command in tests/data/README.md).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"
#include "support/tls_front.h"

namespace {

namespace fs = std::filesystem;

TEST(RinexReadBack, SinglePointSolutionEqualsTheOneFromConvbinsFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "rnx2rtkp is a Debian program";
#else
  const std::string rnx2rtkp = testsupport::ProgramOnPath("rnx2rtkp");
  if (rnx2rtkp.empty()) GTEST_SKIP() << "rnx2rtkp is not installed (scripts/install-deps)";
  const std::string dir = testsupport::MakeTempDir("rtcmscope-readback");
  const std::string obs = dir + "/s.obs", nav = dir + "/s.nav", pos = dir + "/s.pos";
  const auto run = testsupport::RunTool({"-rtcmfile", testsupport::DataPath("20221213-010900.rtcm"),
                                         "-rtcm-start", "2022-12-13 01:09:00", "-quiet",
                                         "-rinex-obs", obs, "-rinex-nav", nav});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto spp = testsupport::RunProgram(rnx2rtkp, {"-p", "0", "-o", pos, obs, nav});
  ASSERT_EQ(spp.status, 0) << spp.err;
  std::string got;
  for (const std::string& l : testsupport::SplitLines(testsupport::Slurp(pos))) {
    if (!l.starts_with("%")) got += l + "\n";
  }
  EXPECT_EQ(got,
            testsupport::Slurp(testsupport::DataPath("peer/20221213-010900.rtcm.rtklib-spp.pos")));
  fs::remove_all(dir);
#endif
}

}  // namespace
