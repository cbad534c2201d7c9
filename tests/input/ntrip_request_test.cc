#include "input/ntrip_request.h"

#include <gtest/gtest.h>

namespace {

TEST(NtripRequest, Base64MatchesThePublishedVectors) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(input::Base64(in), out) << in;
  EXPECT_EQ(input::Base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(NtripRequest, Rev2RequestWithCredentialsOnlyWhenThereAreAny) {
  auto url = input::ParseStreamUrl("ntrip://user:pass@caster.example:2102/MOUNT").value();
  EXPECT_EQ(input::NtripRequest(url),
            "GET /MOUNT HTTP/1.1\r\n"
            "Host: caster.example:2102\r\n"
            "Ntrip-Version: Ntrip/2.0\r\n"
            "User-Agent: NTRIP rtcmscope/1.0\r\n"
            "Authorization: Basic dXNlcjpwYXNz\r\n"
            "Connection: close\r\n\r\n");
  const std::string table = input::NtripRequest(input::ParseStreamUrl("ntrip://[::1]/").value());
  EXPECT_EQ(table.substr(0, table.find("\r\n")), "GET / HTTP/1.1");
  EXPECT_NE(table.find("Host: [::1]:2101\r\n"), std::string::npos);
  EXPECT_EQ(table.find("Authorization"), std::string::npos);
}

}  // namespace
