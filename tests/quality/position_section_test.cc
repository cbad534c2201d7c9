// Position changes above 1 cm and the distance from a caster table's position.
#include "quality/position_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gnss/station.h"

namespace quality {
namespace {

void PosFeed(PositionSection& s, double x, double y, double z, int64_t sec) {
  gnss::GnssStation st;
  st.MsgID = 1005;
  st.StaID = 7;
  st.X = x;
  st.Y = y;
  st.Z = z;
  gnss::FrameInfo f;
  f.msgid = 1005;
  f.station = &st;
  f.time = util::Time::FromUnix(1'700'000'000 + sec);
  gnss::AnalysisEvent e;
  e.frame = &f;
  s.OnEvent(e);
}

TEST(PositionSection, ChangesAboveACentimetreAndTheTableDistance) {
  // The sample's station (lat 34.4401061, lon 132.4147804); the table 0.01 degree north.
  const double x = -3551876.8287, y = 3887786.8598, z = 3586946.3873;
  PositionSection s({{34.4501061, 132.4147804}});
  PosFeed(s, x, y, z, 0);
  PosFeed(s, x + 0.005, y, z, 1);         // 5 mm: no change
  PosFeed(s, x + 0.005, y + 0.02, z, 2);  // 2 cm
  PosFeed(s, x + 1.005, y + 0.02, z, 3);  // 1 m
  std::vector<observe::Figure> figures;
  s.Figures(figures);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].name, "position-changes");
  EXPECT_EQ(figures[0].value, 2);
  EXPECT_EQ(figures[1].name, "position-offset");
  EXPECT_NEAR(figures[1].value, 1112, 3);  // 0.01 degree of latitude
  const std::vector<std::string> lines = s.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("2 changes, the largest 1.000 m"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" 0.020 m;"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace quality
