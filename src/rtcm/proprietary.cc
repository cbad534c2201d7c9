#include "rtcm/proprietary.h"

namespace rtcm {

namespace {

// 4062 upwards, from the public list of assigned numbers.
constexpr const char* kCompanies[] = {
    "Swift Navigation",                                         // 4062
    "CHC Navigation",                                           // 4063
    "NTLab",                                                    // 4064
    "Allystar Technology",                                      // 4065
    "Lantmateriet",                                             // 4066
    "China Transport Telecommunications & Information Center",  // 4067
    "Qianxun Location Networks",                                // 4068
    "VERIPOS",                                                  // 4069
    "Wuhan MengXin Technology",                                 // 4070
    "Wuhan Navigation and LBS",                                 // 4071
    "u-blox",                                                   // 4072
    "Mitsubishi Electric",                                      // 4073
    "Unicore Communications",                                   // 4074
    "Alberding",                                                // 4075
    "International GNSS Service",                               // 4076
    "Hemisphere GNSS",                                          // 4077
    "ComNav Technology",                                        // 4078
    "SubCarrier Systems",                                       // 4079
    "NavCom Technology",                                        // 4080
    "Seoul National University GNSS Lab",                       // 4081
    "Cooperative Research Centre for Spatial Information",      // 4082
    "German Aerospace Center (DLR)",                            // 4083
    "Geodetics",                                                // 4084
    "European GNSS Supervisory Authority",                      // 4085
    "inPosition",                                               // 4086
    "Fugro",                                                    // 4087
    "IfEN",                                                     // 4088
    "Septentrio",                                               // 4089
    "Geo++",                                                    // 4090
    "Topcon Positioning Systems",                               // 4091
    "Leica Geosystems",                                         // 4092
    "NovAtel",                                                  // 4093
    "Trimble",                                                  // 4094
    "Ashtech",                                                  // 4095
};
constexpr uint16_t kFirstNamed = 4062;

}  // namespace

bool IsProprietary(uint16_t msg) { return msg >= 4001 && msg <= 4095 && msg != 4076; }

const char* ProprietaryCompany(uint16_t msg) {
  if (msg < kFirstNamed || msg > 4095) return "";
  return kCompanies[msg - kFirstNamed];
}

}  // namespace rtcm
