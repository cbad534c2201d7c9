// Live inputs, measured from outside: a writer feeds a real capture to the tool
// in small pieces at a steady pace, through a TCP port, an NTRIP caster (rev 2,
// chunked), standard input or a growing file, and the time from a frame's last
// byte going out to its "raw:" line coming out of the tool is taken per frame.
// The idle mode instead keeps the input open and silent and reports the CPU the
// tool uses meanwhile; the soak mode sends the capture over and over and reports
// the tool's resident memory.
//
//   live_latency TOOL CAPTURE MODE [PIECE_BYTES [EVERY_MS [MAX_BYTES]]]
//   live_latency TOOL --idle MODE SECONDS
//   live_latency TOOL --soak CAPTURE MODE COPIES
// MODE: tcp | ntrip | stdin | follow.  Linux only (reads /proc).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gnss/rtcm3_raw_buf.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tcp = boost::asio::ip::tcp;

// Offsets one past the last byte of every good frame, as the tool's assembler
// finds them.
std::vector<size_t> FrameEnds(const std::string& s) {
  std::vector<size_t> ends;
  gnss::Rtcm3RawBuf r("");
  r.OnRtcmBuf = [&](std::span<const uint8_t> f) { ends.push_back(r.FrameOffset() + f.size()); };
  r.OnErr = [](int, const std::string&) { return true; };
  r.InputBlockBuf({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  r.EndOfInput();
  std::sort(ends.begin(), ends.end());
  return ends;
}

struct Child {
  pid_t pid = -1;
  int in = -1;   // its standard input, when piped
  int out = -1;  // its standard output
};

Child Spawn(const std::vector<std::string>& args, bool pipe_in) {
  Child c;
  int out[2], in[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || (pipe_in && pipe2(in, O_CLOEXEC) != 0)) std::exit(2);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (pipe_in) posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    std::perror("spawn");
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  c.out = out[0];
  if (pipe_in) {
    close(in[0]);
    c.in = in[1];
  }
  return c;
}

void Stop(Child& c) {
  if (c.in >= 0) close(c.in);
  kill(c.pid, SIGTERM);
  int ws = 0;
  waitpid(c.pid, &ws, 0);
}

long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close_paren = s.rfind(')');
  std::vector<std::string> fields;
  size_t i = close_paren + 2;
  while (i < s.size()) {
    const size_t sp = s.find(' ', i);
    fields.push_back(s.substr(i, sp - i));
    if (sp == std::string::npos) break;
    i = sp + 1;
  }
  // Fields after the name start at "state" (3); utime and stime are 14 and 15.
  return std::stol(fields[11]) + std::stol(fields[12]);
}

long RssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Collects the time of every "raw:" line the tool writes.
class LineClock {
 public:
  explicit LineClock(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~LineClock() { thread_.join(); }
  size_t count() {
    std::lock_guard<std::mutex> lk(mu_);
    return times_.size();
  }
  std::vector<Clock::time_point> times() {
    std::lock_guard<std::mutex> lk(mu_);
    return times_;
  }

 private:
  void Run() {
    std::string line;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      const auto now = Clock::now();
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          if (line.size() < 128) line += buf[i];
          continue;
        }
        // A frame's last line: its raw line, or the line of a message not decoded.
        if (line.find("]raw:") != std::string::npos || line.find(", raw:") != std::string::npos) {
          std::lock_guard<std::mutex> lk(mu_);
          times_.push_back(now);
        }
        line.clear();
      }
    }
  }
  int fd_;
  std::mutex mu_;
  std::vector<Clock::time_point> times_;
  std::thread thread_;
};

// How the bytes reach the tool.
class Feed {
 public:
  Feed(const std::string& mode, const std::string& tool) : mode_(mode) {
    std::vector<std::string> args = {tool, "-rtcmfile"};
    if (mode == "tcp" || mode == "ntrip") {
      acceptor_.emplace(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
      const std::string port = std::to_string(acceptor_->local_endpoint().port());
      args.push_back(mode == "tcp" ? "tcp://127.0.0.1:" + port
                                   : "ntrip://127.0.0.1:" + port + "/BENCH");
    } else if (mode == "stdin") {
      args.push_back("-");
    } else if (mode == "follow") {
      file_ = "/tmp/rtcmscope-live-bench-" + std::to_string(getpid()) + ".rtcm";
      std::ofstream(file_, std::ios::binary | std::ios::trunc);
      args.push_back(file_);
      args.push_back("-follow");
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      std::exit(2);
    }
    args.push_back("-rtcm-start");
    args.push_back("2020-01-01");
    child_ = Spawn(args, mode == "stdin");
    if (acceptor_) {
      socket_.emplace(io_);
      acceptor_->accept(*socket_);
      if (mode == "ntrip") {
        boost::asio::streambuf request;
        boost::asio::read_until(*socket_, request, "\r\n\r\n");
        Send(
            "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
      }
    }
  }
  ~Feed() {
    End();
    if (!file_.empty()) std::remove(file_.c_str());
  }
  // Ends the tool, so that its output reaches its end.
  void End() {
    if (child_.pid < 0) return;
    Stop(child_);
    child_.pid = -1;
  }
  const Child& child() const { return child_; }

  void Write(const std::string& piece) {
    if (mode_ == "ntrip") {
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      Send(size + piece + "\r\n");
    } else if (mode_ == "tcp") {
      Send(piece);
    } else if (mode_ == "stdin") {
      for (size_t at = 0; at < piece.size();) {
        const ssize_t n = write(child_.in, piece.data() + at, piece.size() - at);
        if (n <= 0) std::exit(3);
        at += static_cast<size_t>(n);
      }
    } else {
      std::ofstream(file_, std::ios::binary | std::ios::app) << piece;
    }
  }

 private:
  void Send(const std::string& bytes) { boost::asio::write(*socket_, boost::asio::buffer(bytes)); }

  std::string mode_;
  boost::asio::io_context io_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<tcp::socket> socket_;
  std::string file_;
  Child child_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Latency(const std::string& tool, const std::string& capture, const std::string& mode,
            size_t piece, int every_ms, size_t max_bytes) {
  std::ifstream f(capture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  bytes.resize(std::min(bytes.size(), max_bytes));
  const std::vector<size_t> ends = FrameEnds(bytes);
  Feed feed(mode, tool);
  LineClock lines(feed.child().out);
  std::vector<Clock::time_point> sent;
  const auto begin = Clock::now();
  long rss_first = -1;
  for (size_t at = 0, k = 0; at < bytes.size(); at += piece, ++k) {
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(every_ms) * k);
    feed.Write(bytes.substr(at, piece));
    sent.push_back(Clock::now());
    if (k == 10) rss_first = RssKiB(feed.child().pid);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (lines.count() < ends.size() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const long rss_last = RssKiB(feed.child().pid);
  feed.End();
  const auto times = lines.times();
  if (times.size() != ends.size()) {
    std::printf("%s: %zu raw lines for %zu frames\n", mode.c_str(), times.size(), ends.size());
    return 1;
  }
  std::vector<double> delays;
  for (size_t i = 0; i < ends.size(); ++i)
    delays.push_back(Ms(times[i] - sent[(ends[i] - 1) / piece]));
  std::sort(delays.begin(), delays.end());
  std::printf(
      "%-6s %zu frames in %zu bytes, %zu B every %d ms: last byte to raw: line median %.2f ms, "
      "p90 %.2f ms, max %.2f ms; RSS %ld KiB after 10 pieces, %ld KiB at the end\n",
      mode.c_str(), ends.size(), bytes.size(), piece, every_ms, delays[delays.size() / 2],
      delays[delays.size() * 9 / 10], delays.back(), rss_first, rss_last);
  return delays.back() <= 100.0 ? 0 : 1;
}

int Idle(const std::string& tool, const std::string& mode, int seconds) {
  Feed feed(mode, tool);
  LineClock lines(feed.child().out);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long t0 = CpuTicks(feed.child().pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long t1 = CpuTicks(feed.child().pid);
  feed.End();
  std::printf(
      "%-6s idle CPU over %d s: %.2f %% of one core\n", mode.c_str(), seconds,
      100.0 * static_cast<double>(t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds);
  return 0;
}

// The capture sent `copies` times as fast as the tool takes it: resident memory
// after the first copy and after the last, and the rate.
int Soak(const std::string& tool, const std::string& capture, const std::string& mode, int copies) {
  std::ifstream f(capture, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Feed feed(mode, tool);
  LineClock lines(feed.child().out);
  const size_t frames = FrameEnds(bytes).size();
  const auto begin = Clock::now();
  long rss_first = -1;
  for (int i = 0; i < copies; ++i) {
    for (size_t at = 0; at < bytes.size(); at += 4096) feed.Write(bytes.substr(at, 4096));
    if (i == 0) {
      while (lines.count() < frames) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      rss_first = RssKiB(feed.child().pid);
    }
  }
  while (lines.count() < frames * static_cast<size_t>(copies)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  const long rss_last = RssKiB(feed.child().pid);
  feed.End();
  std::printf(
      "%-6s %d copies, %.1f MB in %.1f s: RSS %ld KiB after the first copy, %ld KiB after the "
      "last\n",
      mode.c_str(), copies, copies * bytes.size() / 1e6, seconds, rss_first, rss_last);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc >= 5 && std::strcmp(argv[2], "--idle") == 0)
    return Idle(argv[1], argv[3], std::atoi(argv[4]));
  if (argc >= 6 && std::strcmp(argv[2], "--soak") == 0) {
    return Soak(argv[1], argv[3], argv[4], std::atoi(argv[5]));
  }
  if (argc < 4) {
    std::fprintf(
        stderr,
        "usage: %s TOOL CAPTURE MODE [PIECE [EVERY_MS [MAX_BYTES]]] | TOOL --idle MODE SECONDS\n",
        argv[0]);
    return 2;
  }
  return Latency(argv[1], argv[2], argv[3], argc > 4 ? std::stoul(argv[4]) : 200,
                 argc > 5 ? std::atoi(argv[5]) : 100, argc > 6 ? std::stoul(argv[6]) : 30000);
}
