#include "input/stream_url.h"

#include <gtest/gtest.h>

namespace {

using input::ParseStreamUrl;
using input::StreamUrl;

TEST(StreamUrl, ParsesTheFormsUsersWrite) {
  struct Case {
    const char* text;
    StreamUrl::Scheme scheme;
    const char* host;
    uint16_t port;
    const char* user;
    const char* password;
    const char* mountpoint;
    const char* shown;
  } cases[] = {
      {"tcp://10.0.0.5:5017", StreamUrl::Scheme::kTcp, "10.0.0.5", 5017, "", "", "",
       "tcp://10.0.0.5:5017"},
      {"tcp://base.local:2000/", StreamUrl::Scheme::kTcp, "base.local", 2000, "", "", "",
       "tcp://base.local:2000"},
      {"ntrip://caster.example.org/MOUNT1", StreamUrl::Scheme::kNtrip, "caster.example.org", 2101,
       "", "", "MOUNT1", "ntrip://caster.example.org:2101/MOUNT1"},
      {"ntrip://joe:s3cret@caster:2102/RTCM3", StreamUrl::Scheme::kNtrip, "caster", 2102, "joe",
       "s3cret", "RTCM3", "ntrip://joe@caster:2102/RTCM3"},
      {"ntrip://joe@caster/RTCM3", StreamUrl::Scheme::kNtrip, "caster", 2101, "joe", "", "RTCM3",
       "ntrip://joe@caster:2101/RTCM3"},
      // Escapes let a password hold '@', ':' and '/'; the last '@' ends the user part.
      {"ntrip://a%40b:p%3Aq%2F@h/M", StreamUrl::Scheme::kNtrip, "h", 2101, "a@b", "p:q/", "M",
       "ntrip://a@b@h:2101/M"},
      {"ntrip://u:p@ss@h/M", StreamUrl::Scheme::kNtrip, "h", 2101, "u", "p@ss", "M",
       "ntrip://u@h:2101/M"},
      {"ntrip://[::1]:2101/M", StreamUrl::Scheme::kNtrip, "::1", 2101, "", "", "M",
       "ntrip://[::1]:2101/M"},
      {"NTRIP://h/", StreamUrl::Scheme::kNtrip, "h", 2101, "", "", "", "ntrip://h:2101/"},
      // The user part reaches to the last '@' before the path: '/' needs no escape there.
      {"ntrip://user:12345/S3cr3@host:2102/M", StreamUrl::Scheme::kNtrip, "host", 2102, "user",
       "12345/S3cr3", "M", "ntrip://user@host:2102/M"},
      {"ntrip://h/MO@UNT", StreamUrl::Scheme::kNtrip, "h", 2101, "", "", "MO@UNT",
       "ntrip://h:2101/MO@UNT"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseStreamUrl(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.status();
    const input::StreamUrl& u = parsed.value();
    EXPECT_EQ(u.scheme, c.scheme) << c.text;
    EXPECT_EQ(u.host, c.host) << c.text;
    EXPECT_EQ(u.port, c.port) << c.text;
    EXPECT_EQ(u.user, c.user) << c.text;
    EXPECT_EQ(u.password, c.password) << c.text;
    EXPECT_EQ(u.mountpoint, c.mountpoint) << c.text;
    EXPECT_EQ(u.shown, c.shown) << c.text;
  }
}

TEST(StreamUrl, RefusesWhatCannotBeAskedForAndNeverEchoesThePassword) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"tcp://host", "needs a port"},
      {"tcp://host:0", "port"},
      {"tcp://host:65536", "port"},
      {"tcp://host:12x", "port"},
      {"tcp://host:", "empty port"},
      {"tcp://u:topsecret@host:1", "no user"},
      {"tcp://host:1/path", "no path"},
      {"ntrip://host", "mountpoint"},
      {"ntrip://u:topsecret@/M", "host"},
      {"ntrip://u:topsecret%4@h/M", "escape in the password"},
      {"ntrip://h/MOUNT 1", "blanks"},
      {"ntrip://h/M\r\nX-Injected: 1", "control"},
      {"ntrip://h\r\n/M", "host"},
      {"ntrip://[::1/M", "unclosed"},
      {"ntrip://a%3Ab:topsecret@h/M", "user may not contain ':'"},
  };
  for (const Case& c : cases) {
    const std::string error = ParseStreamUrl(c.text).status().message();
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(error.find("topsecret"), std::string::npos) << error;
  }
  EXPECT_FALSE(input::IsNetworkUrl("tests/data/x.rtcm"));
  EXPECT_FALSE(input::IsNetworkUrl("-"));
  EXPECT_TRUE(input::IsNetworkUrl("Tcp://h:1"));
}

TEST(StreamUrl, PasswordIsMaskedEvenInTextThatDoesNotParse) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"ntrip://joe:pw@h/M", "ntrip://joe:***@h/M"},
      {"ntrips://joe:pw@h/M", "ntrips://joe:***@h/M"},
      {"ntrip://joe:12/34@h:2101/M", "ntrip://joe:***@h:2101/M"},
      {"ntrip://joe:p@ss@h/M", "ntrip://joe:***@h/M"},
      {"ntrip://joe:pw@h", "ntrip://joe:***@h"},       // no mountpoint: does not parse
      {"ntrip://joe:pw@/M", "ntrip://joe:***@/M"},     // no host
      {"TCP://joe:pw@h:1", "TCP://joe:***@h:1"},       // no user allowed
      {"ntrip://joe@h/M", "ntrip://joe@h/M"},          // no password
      {"ntrip://joe:@h/M", "ntrip://joe:@h/M"},        // an empty one
      {"ntrip://h/MO@UNT:x", "ntrip://h/MO@UNT:x"},    // '@' in the mountpoint
      {"2022-12-14 06:00:00", "2022-12-14 06:00:00"},  // not a URL
      {"user:pw@host/M", "user:pw@host/M"},            // not a URL either
  };
  for (const auto& c : cases) EXPECT_EQ(input::WithoutPassword(c.text), c.masked) << c.text;
}

TEST(StreamUrl, EnvironmentFillsOnlyWhatTheUrlLacks) {
  struct Case {
    const char* text;
    const char* env_user;
    const char* env_password;
    const char* user;
    const char* password;
  } cases[] = {
      {"ntrip://h/M", "envuser", "envpass", "envuser", "envpass"},
      {"ntrip://joe@h/M", "envuser", "envpass", "joe", "envpass"},
      {"ntrip://joe:pw@h/M", "envuser", "envpass", "joe", "pw"},
      {"ntrip://h/M", nullptr, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    auto u = ParseStreamUrl(c.text).value();
    input::FillCredentials(u, c.env_user, c.env_password);
    EXPECT_EQ(u.user, c.user) << c.text;
    EXPECT_EQ(u.password, c.password) << c.text;
    EXPECT_EQ(u.shown.find("envpass"), std::string::npos);
  }
}

// ntrips:// is NTRIP over TLS, port 443 unless named; a build without TLS
// refuses it at once rather than at the first connection.
TEST(StreamUrl, NtripsIsNtripOverTlsWhereTheBuildHasTls) {
  const auto parsed = ParseStreamUrl("NTRIPS://joe:topsecret@caster.example.org/M");
  if (!input::kHaveTls) {
    const std::string& error = parsed.status().message();
    EXPECT_NE(error.find("needs TLS"), std::string::npos) << error;
    EXPECT_EQ(error.find("topsecret"), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(parsed.ok()) << parsed.status();
  const input::StreamUrl& u = parsed.value();
  EXPECT_TRUE(u.IsNtrip());
  EXPECT_TRUE(u.IsTls());
  EXPECT_EQ(u.port, 443);
  EXPECT_EQ(u.shown, "ntrips://joe@caster.example.org:443/M");
  EXPECT_EQ(ParseStreamUrl("ntrips://h:2102/").value().port, 2102);
  EXPECT_FALSE(ParseStreamUrl("ntrip://h/M").value().IsTls());
}

TEST(StreamUrl, PrintableTextKeepsNetworkTextFromDrivingTheTerminal) {
  EXPECT_EQ(input::PrintableText("Unauthorized"), "Unauthorized");
  EXPECT_EQ(input::PrintableText("a\x1b[2Jb\r\n"), "a?[2Jb??");
  EXPECT_EQ(input::PrintableText("abcdef", 3), "abc...");
}

}  // namespace
