#include "app/option_table.h"

#include "app/msg_types.h"
#include "util/time.h"

namespace app {

namespace {

constexpr OptionSpec kOptions[] = {
    {OptionId::kRtcmFile, "rtcmfile", ValueKind::kInput, "string",
     "RTCM 3 file to analyse; - for standard input; tcp://host:port;\n"
     "ntrip://[user[:password]@]host[:port]/MOUNTPOINT (credentials also from\n"
     "NTRIP_USER and NTRIP_PASSWORD); ntrip://host[:port]/ lists the caster's streams;\n"
     "ntrip://host[:port]/* watches every stream of its table; given more than once,\n"
     "each input is a stream of its own and every report line starts with [LABEL]"},
    {OptionId::kStreams, "streams", ValueKind::kFile, "path",
     "more inputs, one a line: an optional label, then a file path or URL as -rtcmfile\n"
     "takes it (# starts a comment); without a label, the mountpoint or the file's name"},
    {OptionId::kMountFilter, "mount-filter", ValueKind::kWord, "text",
     "ntrip://host/*: watch only the mountpoints whose format, format details or\n"
     "systems in the caster's table contain this text, ignoring case (e.g. \"RTCM 3\",\n"
     "GPS+GLO)"},
    {OptionId::kRtcmStart, "rtcm-start", ValueKind::kTime, "string",
     "reference time for dates of the messages (e.g. \"2024-03-01 12:00:00\"; default now):\n"
     "the first time of week is placed in the week nearest to it, later ones follow\n"
     "the data; auto: the week from the stream's 1013 or ephemerides"},
    {OptionId::kShowStart, "show-start", ValueKind::kTime, "string",
     "report only messages later than this time"},
    {OptionId::kShowEnd, "show-end", ValueKind::kTime, "string",
     "report only messages earlier than this time"},
    // Inventory, filters and guards.
    {OptionId::kSummary, "summary", ValueKind::kNone, "",
     "after the report, an inventory of the whole input (log type \"summary\")"},
    {OptionId::kElevationMask, "elevation-mask", ValueKind::kDegrees, "degrees",
     "-summary and -json: the elevation below which no observation is expected of a\n"
     "satellite, for the completeness of the stream's observations (default 10)"},
    {OptionId::kMsgTypes, "msgtypes", ValueKind::kMsgTypes, "list",
     "report only these messages: numbers, ranges and the words msm1..msm7, msm, legacy,\n"
     "eph, ssr, station (e.g. \"1005,1006,1071-1127\")"},
    {OptionId::kExcludeMsgTypes, "exclude-msgtypes", ValueKind::kMsgTypes, "list",
     "report every message but these (same form as -msgtypes)"},
    {OptionId::kQuiet, "quiet", ValueKind::kNone, "",
     "no per-message report lines; CRC errors, errors, the summary and the elapsed time still "
     "come"},
    {OptionId::kJson, "json", ValueKind::kOutput, "path",
     "one JSON object per line for every frame, CRC failure, skipped run and incomplete\n"
     "frame, written to path (created or truncated; - for standard output, where the\n"
     "console report then is not written: it goes to standard error)"},
    {OptionId::kDecodeAll, "decode-all", ValueKind::kNone, "",
     "report lines for every message the decoders read: MSM1, MSM2, MSM3, MSM5, MSM6\n"
     "and NavIC's MSM in the layout of MSM4/MSM7 (columns a message does not carry left\n"
     "blank), ephemerides, legacy observables, 1013, 1029, 1032, 1230, SSR, IGS SSR\n"
     "and proprietary numbers"},
    {OptionId::kRinexNav, "rinex-nav", ValueKind::kOutput, "path",
     "every broadcast ephemeris as a mixed RINEX 3.05 navigation file, each satellite's\n"
     "issue of data once, written to path as it comes (created or truncated)"},
    {OptionId::kRinexObs, "rinex-obs", ValueKind::kOutput, "path",
     "every observation (MSM1..MSM7, legacy 1001-1004, 1009-1012) as a RINEX 3.05\n"
     "observation file: code, phase, Doppler and signal strength of every signal, epochs\n"
     "of all systems merged; written to path (created or truncated) when the input ends"},
    {OptionId::kRinex, "rinex", ValueKind::kDirectory, "dir",
     "both RINEX files, observations and navigation, in the directory dir under their\n"
     "standard long names (STATION_R_YYYYDDDHHMM_01H_01S_MO.rnx, ..._MN.rnx): start,\n"
     "period and interval from the data, data source S for a stream, R otherwise"},
    {OptionId::kRinexMarker, "rinex-marker", ValueKind::kWord, "name",
     "the station of the RINEX files: its MARKER NAME and, as nine characters (marker,\n"
     "monument, receiver, country: HIRO00JPN), the start of -rinex's file names\n"
     "(default: from the mountpoint or the input file's name)"},
    {OptionId::kRinexInterval, "rinex-interval", ValueKind::kSeconds, "seconds",
     "RINEX observations: only the epochs whose GPS time is a multiple of this"},
    {OptionId::kRinexSplit, "rinex-split", ValueKind::kWord, "1h|1d",
     "with -rinex: a new pair of files at every hour or day of GPS time, each file\n"
     "written whole when its span ends"},
    {OptionId::kRinexVersion, "rinex-version", ValueKind::kWord, "3|4",
     "RINEX navigation files in version 3.05 (default) or 4.00; observations stay 3.05"},
    {OptionId::kHtml, "html", ValueKind::kOutput, "path",
     "one self-contained HTML page of the stream (overview, message timeline, satellite\n"
     "tracking, CNR, sky plot, multipath, completeness; no network needed to view it),\n"
     "written to path when the input ends; for a live input also every -html-every\n"
     "seconds, each time whole (a new file renamed over the old one)"},
    {OptionId::kHtmlEvery, "html-every", ValueKind::kSeconds, "seconds",
     "how often -html rewrites the page while a live input runs (default 10)"},
    {OptionId::kVersion, "version", ValueKind::kNone, "",
     "print the name, version and commit, then exit"},
    // Live inputs.
    {OptionId::kFollow, "follow", ValueKind::kNone, "",
     "keep reading the file as it grows, like tail -f, until interrupted"},
    {OptionId::kTimeout, "timeout", ValueKind::kSeconds, "seconds",
     "tcp:// and ntrip://: a connection silent this long is lost and made again (default 30)"},
    {OptionId::kNoReconnect, "no-reconnect", ValueKind::kNone, "",
     "tcp:// and ntrip://: a lost connection ends the run with status 1"},
    {OptionId::kTlsCa, "tls-ca", ValueKind::kFile, "path",
     "ntrips:// (NTRIP over TLS, port 443 by default): trust the authorities in this PEM\n"
     "file (a private CA) in place of the system's store"},
    {OptionId::kTlsInsecure, "tls-insecure", ValueKind::kNone, "",
     "ntrips://: do not check the caster's certificate or host name (a warning on\n"
     "standard error on every connection)"},
    {OptionId::kGga, "gga", ValueKind::kPosition, "position",
     "ntrip:// and ntrips://: send the caster an NMEA GGA sentence of this position\n"
     "(LAT,LON,HEIGHT in degrees and metres, e.g. 48.1173,11.5167,545.4; auto: the\n"
     "mountpoint's position in the caster's table) with the request and every -gga-every\n"
     "seconds: network mountpoints (VRS, nearest base) need it"},
    {OptionId::kGgaEvery, "gga-every", ValueKind::kSeconds, "seconds",
     "how often -gga sends its sentence again (default 10)"},
    {OptionId::kMetrics, "metrics", ValueKind::kListen, "[address:]port",
     "serve the stream's counts to Prometheus at http://address:port/metrics (bytes, frames\n"
     "by message, CRC failures, skipped bytes, reconnections, connected, seconds since the\n"
     "last message); on the loopback address unless another is named"},
    {OptionId::kOutage, "outage", ValueKind::kSeconds, "seconds",
     "live inputs: no byte for this long is an outage (default 10); so is a message type\n"
     "silent for more than 3 of its intervals while others come; each said on standard\n"
     "error when it starts and when it ends, and in -json"},
    {OptionId::kStatus, "status", ValueKind::kSeconds, "seconds",
     "a status line on standard error this often: bytes/s, messages/s, latency median,\n"
     "satellites per system, age of the last message, CRC failures (also in -json)"},
    {OptionId::kCheck, "check", ValueKind::kChecks, "list",
     "hold the figures of the summary's sections against thresholds (default\n"
     "completeness>=95,latency95<=2,outages=0,slips/h<=10; items given replace the\n"
     "default of their figure or add to them, e.g. \"slips/h<=5,mp-rms<=0.5\"; default:\n"
     "the defaults alone): each failure named on standard error, exit status 4"},
    {OptionId::kHelp, "h", ValueKind::kNone, "", ""},
    {OptionId::kHelp, "help", ValueKind::kNone, "", ""},
};

constexpr const char* kExample =
    " -rtcmfile station.rtcm3 -rtcm-start \"2022-12-13 01:09:00\" -summary -quiet";

// Calls `line` with each '\n'-separated line of `text`.
template <class F>
void ForEachLine(std::string_view text, F line) {
  for (;;) {
    const size_t end = text.find('\n');
    line(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// Text for roff: a backslash must not start an escape, a minus is a minus
// (not a hyphen) so that options can be searched and pasted, and a line must
// not start with a control character.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string Joined(std::string_view lines) {
  std::string out;
  ForEachLine(lines, [&](std::string_view l) {
    if (!out.empty()) out += ' ';
    out += l;
  });
  return out;
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

std::string ExpectedValue(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNone:
      return "no value";
    case ValueKind::kInput:
      return "a file, - for standard input, tcp://host:port or ntrip://host[:port]/[MOUNTPOINT]";
    case ValueKind::kTime:
      return std::string("a time in one of the forms ") + util::kTimeForms;
    case ValueKind::kMsgTypes:
      return "a comma-separated list of message numbers 0..4095, ranges a-b and the words "
             "msm1..msm7, msm, legacy, eph, ssr, station";
    case ValueKind::kSeconds:
      return "a positive number of seconds, at most a year";
    case ValueKind::kOutput:
      return "a path, or - for standard output";
    case ValueKind::kFile:
      return "a readable file";
    case ValueKind::kListen:
      return "a port from 1 to 65535, or ADDRESS:PORT ([ADDRESS]:PORT for IPv6)";
    case ValueKind::kDirectory:
      return "an existing directory";
    case ValueKind::kWord:
      return "one of the words the option names";
    case ValueKind::kDegrees:
      return "a number of degrees from 0 to 90";
    case ValueKind::kChecks:
      return "a comma-separated list of FIGURE>=N, FIGURE<=N, FIGURE=N, FIGURE>N, FIGURE<N, "
             "or default";
    case ValueKind::kPosition:
      return "LAT,LON,HEIGHT (degrees from -90 to 90 and -180 to 180, metres) or auto";
  }
  return {};
}

const std::string_view kExitStatusText =
    "0 the run completed; 1 the input cannot be opened or read; 2 an option\n"
    "error; 3 the run completed but some report lines could not be written; 4 the run\n"
    "completed but a threshold of -check failed; 70 an internal fault; 129/130/143\n"
    "interrupted by SIGHUP/SIGINT/SIGTERM. With tcp:// and ntrip://, 1 also means that\n"
    "the caster refused, or the connection failed (or was lost, with -no-reconnect).";

std::string Usage(const char* prog) {
  std::string u = "Usage of ";
  u += prog;
  u += ":\n";
  for (const OptionSpec& o : kOptions) {
    if (o.help.empty()) continue;
    u += "  -";
    u += o.name;
    if (!o.arg.empty()) {
      u += ' ';
      u += o.arg;
    }
    u += '\n';
    ForEachLine(o.help, [&](std::string_view l) {
      u += "    \t";
      u += l;
      u += '\n';
    });
  }
  u += "\nExit status: ";
  u += kExitStatusText;
  u += "\n\nExample:\n  ";
  u += prog;
  u += kExample;
  u += '\n';
  return u;
}

std::string ManPage() {
  std::string m =
      ".\\\" Made by the rtcmscope build from the tool's option table; edits are lost.\n"
      ".TH RTCMSCOPE 1 \"\" \"rtcmscope\" \"User Commands\"\n"
      ".SH NAME\n"
      "rtcmscope \\- check, decode and report RTCM 3 message streams\n"
      ".SH SYNOPSIS\n"
      ".B rtcmscope\n"
      ".B \\-rtcmfile\n"
      ".I input\n"
      "[\\fIoption\\fR ...]\n"
      ".SH DESCRIPTION\n"
      "rtcmscope reads RTCM 3 from a file, standard input, a TCP stream or an NTRIP\n"
      "caster, checks the CRC of every frame, decodes the messages and writes a report\n"
      "through its logger, configured by log.xml. With \\fB\\-summary\\fR it adds an\n"
      "inventory of the input, with \\fB\\-json\\fR one JSON object per frame.\n"
      ".PP\n"
      "An option is written \\fB\\-name value\\fR, \\fB\\-name=value\\fR or with two dashes;\n"
      "an option name may be shortened as long as it stays unique. Option parsing\n"
      "stops at the first argument that is not an option.\n"
      ".SH OPTIONS\n";
  for (const OptionSpec& o : kOptions) {
    if (o.help.empty()) continue;
    m += ".TP\n";
    if (o.arg.empty()) {
      m += ".B \\-" + Roff(o.name) + "\n";
    } else {
      m += ".BI \\-" + Roff(o.name) + " \" " + Roff(o.arg) + "\"\n";
    }
    m += Roff(Joined(o.help)) + "\n";
  }
  m += ".TP\n.BR \\-h \", \" \\-help\nprint the list of options, then exit\n";
  m += ".SH EXIT STATUS\n" + Roff(Joined(kExitStatusText)) + "\n";
  m += ".SH ENVIRONMENT\n"
       ".TP\n.B NTRIP_USER\n"
       "the user name for an ntrip:// URL that gives none\n"
       ".TP\n.B NTRIP_PASSWORD\n"
       "the password for an ntrip:// URL that gives none; it then stays out of the process list\n"
       ".SH FILES\n"
       ".TP\n.I log.xml\n"
       "in the working directory: where the report goes (console, files, their rotation);\n"
       "without it the report goes to standard output\n"
       ".SH EXAMPLES\n"
       ".EX\n"
       "rtcmscope" +
       Roff(kExample) +
       "\n"
       "rtcmscope \\-rtcmfile station.rtcm3 \\-json \\- \\-quiet | jq .msg\n"
       "rtcmscope \\-rtcmfile ntrip://caster.example:2101/\n"
       ".EE\n";
  return m;
}

std::string BashCompletion() {
  std::string names, takesFile, takesList, takesOther;
  auto add = [](std::string& to, std::string_view name) {
    if (!to.empty()) to += '|';
    to += "-" + std::string(name) + "|--" + std::string(name);
  };
  for (const OptionSpec& o : kOptions) {
    if (o.name.size() > 1) names += (names.empty() ? "-" : " -") + std::string(o.name);
    switch (o.value) {
      case ValueKind::kInput:
      case ValueKind::kOutput:
      case ValueKind::kFile:
      case ValueKind::kDirectory:
        add(takesFile, o.name);
        break;
      case ValueKind::kMsgTypes:
      case ValueKind::kChecks:
        add(takesList, o.name);
        break;
      case ValueKind::kTime:
      case ValueKind::kSeconds:
      case ValueKind::kDegrees:
      case ValueKind::kPosition:
      case ValueKind::kListen:
      case ValueKind::kWord:
        add(takesOther, o.name);
        break;
      case ValueKind::kNone:
        break;
    }
  }
  std::string words;
  for (std::string_view w : MsgTypeWords()) words += (words.empty() ? "" : " ") + std::string(w);
  return "# bash completion for rtcmscope, made from the tool's option table.\n"
         "_rtcmscope() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  COMPREPLY=()\n"
         "  case $prev in\n"
         "    " +
         takesFile +
         ")\n"
         "      COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "      return ;;\n"
         "    " +
         takesList +
         ")\n"
         "      # A list: complete its last element.\n"
         "      local head=\"\"\n"
         "      [[ $cur == *,* ]] && head=\"${cur%,*},\"\n"
         "      COMPREPLY=($(compgen -P \"$head\" -W \"" +
         words +
         "\" -- \"${cur##*,}\"))\n"
         "      return ;;\n"
         "    " +
         takesOther +
         ")\n"
         "      return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         names +
         "\" -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _rtcmscope rtcmscope\n";
}

}  // namespace app
