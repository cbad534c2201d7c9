#include "input/caster_table.h"

#include <gtest/gtest.h>

namespace {

const char kTable[] =
    "CAS;caster.example;2101;Example;Op;0;DEU;50.1;8.7;0.0.0.0;0;http://x\r\n"
    "NET;NETX;Op;B;N;http://x;http://x;mail;\r\n"
    "STR;FFMJ00DEU0;Frankfurt;RTCM "
    "3.3;1006(10),1077(1),1087(1);2;GPS+GLO+GAL;IGS;DEU;50.09;8.66;0;0;"
    "TRIMBLE;none;B;N;9600;\r\n"
    "STR;WTZR;Wettzell;RTCM "
    "3.2;1004(1),1012(1);2;GPS+GLO;EUREF;DEU;49.14;12.88;0;0;LEICA;none;B;N;5000;\r\n"
    "STR;SHORT;x\n"
    "ENDSOURCETABLE\r\n";

TEST(CasterTable, ReadsStreamRecordsOnly) {
  const auto s = input::ParseCasterTable(kTable);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].mountpoint, "FFMJ00DEU0");
  EXPECT_EQ(s[0].identifier, "Frankfurt");
  EXPECT_EQ(s[0].format, "RTCM 3.3");
  EXPECT_EQ(s[0].format_details, "1006(10),1077(1),1087(1)");
  EXPECT_EQ(s[0].systems, "GPS+GLO+GAL");
  EXPECT_EQ(s[0].latitude, "50.09");
  EXPECT_EQ(s[0].longitude, "8.66");
  EXPECT_EQ(s[2].mountpoint, "SHORT");  // a record cut short keeps what it has
  EXPECT_EQ(s[2].systems, "");
  EXPECT_EQ(input::MountpointList(s), "FFMJ00DEU0, WTZR, SHORT");
  EXPECT_EQ(input::MountpointList(s, 1), "FFMJ00DEU0 and 2 more");
}

TEST(CasterTable, ColumnsLineUp) {
  const std::string text = input::FormatCasterTable(input::ParseCasterTable(kTable));
  EXPECT_EQ(text,
            "MOUNTPOINT  FORMAT    SYSTEMS      LATITUDE  LONGITUDE  IDENTIFIER  FORMAT-DETAILS\n"
            "FFMJ00DEU0  RTCM 3.3  GPS+GLO+GAL  50.09     8.66       Frankfurt   "
            "1006(10),1077(1),1087(1)\n"
            "WTZR        RTCM 3.2  GPS+GLO      49.14     12.88      Wettzell    1004(1),1012(1)\n"
            "SHORT                                                   x\n");
}

}  // namespace
