// veltrach-rendezvous itself: its command line and its secret's file, and the real program on
// 127.0.0.1, which shrugs off hostile datagrams, introduces a host and a joiner (the game's own
// client on each side, over real sockets), logs what it did and ends cleanly on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "build_paths.h"
#include "net/rendezvous_client.h"
#include "rendezvous/credentials.h"
#include "rendezvous/options.h"
#include "support/case_name.h"

namespace veltrach::rendezvous {
namespace {

using testing_support::PrintTo;  // cases print as their names
namespace fs = std::filesystem;

// One command line for ParseOptions and the error text it must produce. An empty error means the
// arguments must be accepted, and the test below checks the return value against that.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;  // empty: accepted
};

class RendezvousOptionsTest : public testing::TestWithParam<CommandCase> {};

// The error must match exactly and ok must be true exactly when the expected error is empty, so an
// accepted command line must also leave error empty.
TEST_P(RendezvousOptionsTest, AreTakenOrRefusedNamingTheArgument) {
  Options options;
  std::string error;
  const bool ok = ParseOptions(GetParam().args, options, error);
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(ok, std::string(GetParam().error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousOptionsTest,
    testing::Values(
        CommandCase{"Nothing", {}, ""},
        CommandCase{"EverythingGiven",
                    {"--listen",
                     "[::]:7000",
                     "--stun",
                     "stun.example.net",
                     "--turn=198.51.100.3",
                     "--turn-tcp",
                     "turn.example.net:443",
                     "--turn-tls",
                     "[2001:db8::3]",
                     "--turn-secret-file",
                     "/run/secret",
                     "--turn-lifetime",
                     "3600",
                     "--max-hosts",
                     "50",
                     "--max-introductions",
                     "10",
                     "--max-addresses",
                     "1000",
                     "--lookups-per-minute",
                     "12"},
                    ""},
        CommandCase{"NotAnOption", {"--port", "7000"}, "'--port' is not an option"},
        CommandCase{"AValueMissing", {"--stun"}, "--stun needs HOST[:PORT]"},
        CommandCase{"AnEmptyValue", {"--listen="}, "--listen needs ADDRESS[:PORT], not nothing"},
        CommandCase{"AValueWhereNoneGoes", {"--help=yes"}, "--help takes no value"},
        CommandCase{"APortTooLarge",
                    {"--listen", "0.0.0.0:65536"},
                    "--listen: '65536' is not a port (0 to 65535)"},
        CommandCase{
            "AnEmptyPort", {"--listen", "0.0.0.0:"}, "--listen: '0.0.0.0:' has an empty port"},
        CommandCase{"ABracketNotClosed",
                    {"--stun", "[2001:db8::1"},
                    "--stun: '[2001:db8::1' is not an address: a '[' without its ']'"},
        CommandCase{
            "AServerNameWithASlash",
            {"--turn", "turn.example.net/x"},
            "--turn: 'turn.example.net/x' is not a server's name (letters, digits, dots and "
            "hyphens, at most 64)"},
        CommandCase{"FiveServers",
                    {"--stun", "a", "--stun", "b", "--stun", "c", "--stun", "d", "--stun", "e"},
                    "--stun: at most 4 servers can be named"},
        CommandCase{"ALifetimeTooShort",
                    {"--turn-lifetime", "5"},
                    "--turn-lifetime: '5' is not a whole number from 60 to 86400"},
        CommandCase{"NoHostsAtAll",
                    {"--max-hosts", "0"},
                    "--max-hosts: '0' is not a whole number from 1 to 1000000"},
        CommandCase{"ANegativeCount",
                    {"--lookups-per-minute", "-1"},
                    "--lookups-per-minute: '-1' is not a whole number from 1 to 600"}),
    testing_support::CaseName());

// Parses a subset of EverythingGiven and checks where each value lands, including values the
// parser fills in that were not given.
TEST(RendezvousOptionsTest, TheValuesGivenAreTheOnesTaken) {
  Options o;
  std::string error;
  ASSERT_TRUE(
      ParseOptions({"--listen", "[::]:7000", "--stun", "stun.example.net", "--turn-tls",
                    "[2001:db8::3]", "--max-addresses", "1000", "--lookups-per-minute", "12"},
                   o, error))
      << error;
  EXPECT_EQ(o.listen_host, "::");
  EXPECT_EQ(o.listen_port, 7000);
  // When no port is given, the test expects 3478 for --stun and 5349 for --turn-tls. The brackets
  // around the IPv6 address are dropped from the stored host.
  const std::vector<Server> servers = {{ServerKind::Stun, "stun.example.net", 3478},
                                       {ServerKind::TurnTls, "2001:db8::3", 5349}};
  EXPECT_EQ(o.config.servers, servers);
  EXPECT_EQ(o.config.limits.addresses, 1000U);
  // --max-networks is not given here, so 250 is whatever the parser sets for it alongside
  // --max-addresses 1000.
  EXPECT_EQ(o.config.limits.networks, 250U);
  // --lookups-per-minute 12 becomes a bucket of 12 that refills at 12 / 60 = 0.2 per second.
  EXPECT_DOUBLE_EQ(o.config.limits.lookups.burst, 12);
  EXPECT_DOUBLE_EQ(o.config.limits.lookups.per_second, 0.2);
  EXPECT_DOUBLE_EQ(o.config.limits.network_lookups.burst, 60);
  Options defaults;
  EXPECT_EQ(defaults.listen_host, "0.0.0.0");
  EXPECT_EQ(defaults.listen_port, kRendezvousPort);
}

// The manual page names every option the program takes, and nothing the program does not take.
TEST(RendezvousOptionsTest, TheManualPageNamesEveryOption) {
  // A file that cannot be opened reads as an empty string, which the ASSERT_FALSE below catches.
  std::ifstream in(testing_support::SourceDir() + "/data/veltrach-rendezvous.8.in");
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  std::set<std::string> in_usage, in_page;
  const std::string usage = Usage();
  // Each usage line of the form "\n  --name ..." yields a name. `from` skips the newline and two
  // spaces, so "\n  --listen ADDRESS" gives "--listen". The ++at moves the search past each match.
  for (size_t at = 0; (at = usage.find("\n  --", at)) != std::string::npos; ++at) {
    const size_t from = at + 3;
    in_usage.insert(usage.substr(from, usage.find_first_of(" \n", from) - from));
  }
  // In roff an option is ".B \-\-name" or ".BI \-\-name".
  for (const char* mark : {".B \\-\\-", ".BI \\-\\-"}) {
    for (size_t at = 0; (at = page.find(mark, at)) != std::string::npos; ++at) {
      // The name runs to the next space or newline. Each roff "\-" then becomes "-" and "--" is
      // put in front, so ".B \-\-turn\-tcp" gives "--turn-tcp".
      const size_t from = at + std::string(mark).size();
      std::string name = page.substr(from, page.find_first_of(" \n", from) - from);
      for (size_t dash; (dash = name.find("\\-")) != std::string::npos;) name.replace(dash, 2, "-");
      in_page.insert("--" + name);
    }
  }
  // The eleven options in EverythingGiven plus --help and --version make 13. This floor stops two
  // empty or cut-short sets from passing the equality below.
  EXPECT_GE(in_usage.size(), 13U);
  EXPECT_EQ(in_page, in_usage);
}

// A scratch folder of the test's own.
struct Scratch {
  fs::path dir;
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array rather than a
  // string literal.
  Scratch() {
    char pattern[] = "/tmp/veltrach-rendezvous-XXXXXX";
    dir = mkdtemp(pattern);
  }
  // Removes the folder with everything written into it.
  ~Scratch() { fs::remove_all(dir); }
  // Writes in binary mode so "\r\n" reaches the file unchanged. The permissions are set after
  // writing and the full path is returned.
  std::string File(const std::string& name, const std::string& text, fs::perms perms) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
    return p.string();
  }
};

// Each case names a file and the secret or message expected. An empty file is accepted with an
// empty secret, and a file others may read is accepted with a warning.
TEST(RendezvousOptionsTest, TheSecretIsReadFromAPlainSmallFileOfOneLine) {
  Scratch s;
  const auto mine = fs::perms::owner_read | fs::perms::owner_write;
  const struct {
    std::string path;
    const char* secret;  // null: refused
    const char* message;
  } cases[] = {
      {s.File("plain", "north\n", mine), "north", ""},
      {s.File("crlf", "north\r\n", mine), "north", ""},
      {s.File("bare", "north", mine), "north", ""},
      {s.File("empty", "", mine), "", ""},
      {s.File("shared", "north\n", mine | fs::perms::others_read), "north",
       "others than its owner may read it"},
      {s.File("two", "north\nsouth\n", mine), nullptr, "more than one line"},
      {s.File("large", std::string(5000, 'x'), mine), nullptr, "larger than 4096 bytes"},
      {(s.dir / "missing").string(), nullptr, "No such file or directory"},
      {s.dir.string(), nullptr, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string secret = "untouched", warning, error;
    const bool ok = ReadSecretFile(c.path, secret, warning, error);
    // Success is expected exactly when the case gives a secret.
    EXPECT_EQ(ok, c.secret != nullptr);
    if (ok) {
      EXPECT_EQ(secret, c.secret);
      EXPECT_EQ(warning, c.message);
    } else {
      EXPECT_EQ(error, c.message);
      // On any refusal the output string must keep its prior value, so ReadSecretFile may only
      // write the secret on success.
      EXPECT_EQ(secret, "untouched");
    }
  }
}

using Clock = std::chrono::steady_clock;

// The program, started with arguments, its standard error read line by line.
class Program {
 public:
  // Both pipes are O_CLOEXEC, so the child's copies of the read ends vanish at exec. dup2 gives
  // fds 1 and 2 without that flag, so they survive exec.
  explicit Program(const std::vector<std::string>& args) {
    int err[2], out[2];
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string program = testing_support::RendezvousProgram();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      dup2(out[1], 1);
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only if execv fails. _exit skips the test process's destructors and handlers
      // inside the child.
      _exit(127);
    }
    // The parent closes its write ends so that reading sees end of stream once the program exits.
    // Otherwise the parent's own copies would keep the pipes open.
    close(err[1]);
    close(out[1]);
    err_ = err[0];
    out_ = out[0];
  }
  ~Program() {
    // A program that End has not seen exit is killed and reaped, so a failed test leaves no server
    // running and no zombie.
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(err_);
    close(out_);
  }

  // Reads standard error until a line starting with `start` comes (its rest), or the program
  // ends, or 30 s pass (nothing).
  std::optional<std::string> WaitFor(const std::string& start) {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < give_up) {
      for (; seen_ < lines_.size(); ++seen_) {
        if (lines_[seen_].rfind(start, 0) == 0) return lines_[seen_++].substr(start.size());
      }
      // False means end of stream: the program ended before the line came.
      if (!ReadSome(err_, partial_err_, &lines_, 100)) return std::nullopt;
    }
    return std::nullopt;
  }
  // Waits for the end (up to 30 s); its exit status, or -1 when it did not exit by itself.
  int End() {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < give_up) {
      // Reads both pipes while waiting so the program cannot block on a full pipe.
      ReadSome(err_, partial_err_, &lines_, 50);
      ReadSome(out_, out_text_, nullptr, 0);
      int status = 0;
      // WNOHANG lets the loop keep reading while the program runs. Once it is reaped, both pipes
      // are drained to end of stream, because output may still sit in them.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        while (ReadSome(err_, partial_err_, &lines_, 0)) {
        }
        while (ReadSome(out_, out_text_, nullptr, 0)) {
        }
        // Death by a signal gives -1, like a timeout.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  void Signal(int signal) { kill(pid_, signal); }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& out() const { return out_text_; }
  std::string err() const {
    std::string all;
    for (const std::string& l : lines_) all += l + "\n";
    // Complete lines rejoined with their newlines, followed by any unfinished last line.
    return all + partial_err_;
  }

 private:
  // Reads what is there within `ms`; false at the end of the stream.
  static bool ReadSome(int fd, std::string& partial, std::vector<std::string>* lines, int ms) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or poll failure counts as still open. Only a read of zero or less reports the end.
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) return false;
    partial.append(buffer, static_cast<size_t>(n));
    // With no line list, as for standard output, everything accumulates in `partial`, which is
    // out_text_.
    if (lines == nullptr) return true;
    // Complete lines are split off without their newline, and any unterminated tail stays in
    // `partial` for the next read.
    for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
      lines->push_back(partial.substr(0, nl));
      partial.erase(0, nl + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int err_ = -1, out_ = -1;
  bool ended_ = false;
  std::vector<std::string> lines_;
  // Index of the next line in lines_ that WaitFor has not examined.
  size_t seen_ = 0;
  std::string partial_err_, out_text_;
};

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // For status 0 this is compared with the start of standard output; otherwise it is searched for
  // anywhere in standard error.
  const char* says;  // a line of standard error, or the start of standard output
};

class RendezvousProgramRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(RendezvousProgramRunTest, EndsWithItsStatusSayingWhy) {
  Program program(GetParam().args);
  EXPECT_EQ(program.End(), GetParam().status);
  const std::string says = GetParam().says;
  if (GetParam().status == 0) {
    EXPECT_EQ(program.out().substr(0, says.size()), says);
  } else {
    EXPECT_NE(program.err().find(says), std::string::npos) << program.err();
  }
}

// Exit 2 for a command line that cannot be parsed, followed by the usage. Exit 1 for failures
// after parsing, such as an unreadable secret or a bind to an address this machine does not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousProgramRunTest,
    testing::Values(
        RunCase{"Version", {"--version"}, 0, "veltrach-rendezvous " VELTRACH_VERSION "\n"},
        RunCase{"Help", {"--help"}, 0, "Usage: veltrach-rendezvous [OPTION]...\n"},
        RunCase{"AnUnknownOption",
                {"--bogus"},
                2,
                "veltrach-rendezvous: '--bogus' is not an option\n\nUsage: veltrach-rendezvous"},
        RunCase{"TurnWithoutASecret",
                {"--listen", "127.0.0.1:0", "--turn", "127.0.0.1"},
                1,
                "a TURN server is named but no secret: give --turn-secret-file\n"},
        RunCase{"ASecretFileMissing",
                {"--listen", "127.0.0.1:0", "--turn-secret-file", "/nonexistent/secret"},
                1,
                "cannot read the TURN secret from /nonexistent/secret: No such file or "
                "directory\n"},
        RunCase{"AnAddressNotHere",
                {"--listen", "192.0.2.1:0"},
                1,
                "cannot take 192.0.2.1 port 0: Cannot assign requested address\n"}),
    testing_support::CaseName());

int Socket() {
  // Non-blocking, so Pump can drain the socket until recvfrom fails. Port 0 is left unbound so the
  // kernel picks one, which PortOf reads back.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// One machine on 127.0.0.1 talking to the service through the game's client.
struct Machine {
  // Initialised before client, since members initialise in declaration order.
  int fd = Socket();
  Client client;
  sockaddr_in service{};
  // Counts datagrams sent, which bounds the introduction loop in the test.
  int sent = 0;
  Machine(uint16_t service_port, uint64_t seed)
      : client(Client::Options{seed, kGiveUpMicros, "the service"}) {
    service.sin_family = AF_INET;
    service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    service.sin_port = htons(service_port);
  }
  ~Machine() { close(fd); }
  void Send(const std::string& bytes) {
    ++sent;
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&service),
           sizeof service);
  }
  // Hands the client what arrived from the service, and sends what it has to say.
  void Pump(uint64_t now) {
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n;
    while ((n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                         &length)) >= 0) {
      if (from.sin_port == service.sin_port) {
        client.Receive(std::string(buffer, static_cast<size_t>(n)), now);
      }
      // recvfrom overwrites length, so it is reset before each call.
      length = sizeof from;
    }
    // Polled after receiving, so resends and timeouts see the same `now` as the datagrams just
    // handed over.
    client.Poll(now);
    for (const std::string& bytes : client.TakeOutgoing()) Send(bytes);
  }
  // The next datagram from the service within `ms`, if any.
  std::optional<std::string> Next(int ms) {
    // Used by the stranger, which has no client being pumped. A timeout gives nullopt.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return std::nullopt;
    char buffer[2048];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }
};

// Steady-clock microseconds with an arbitrary epoch. Only differences matter to the clients.
uint64_t Micros() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count());
}

TEST(RendezvousProgramTest, IntroducesAHostAndAJoinerOnLoopbackAfterHostileDatagrams) {
  Scratch scratch;
  const std::string secret_file =
      scratch.File("secret", "north\n", fs::perms::owner_read | fs::perms::owner_write);
  Program program({"--listen", "127.0.0.1:0", "--stun", "127.0.0.1:3478", "--turn",
                   "127.0.0.1:3478", "--turn-secret-file", secret_file});
  // Listening on port 0 makes the program report the port it got, and the rest of that line is
  // parsed as the port.
  const std::optional<std::string> listening = program.WaitFor("listening on 127.0.0.1:");
  ASSERT_TRUE(listening) << program.err();
  const auto port = static_cast<uint16_t>(std::stoi(*listening));

  Machine host(port, 1), joiner(port, 2), stranger(port, 3);
  // Hostile datagrams first: garbage, cut short, oversized. None is answered.
  stranger.Send(std::string(100, '\x5A'));
  // A datagram cut short.
  stranger.Send(std::string("VLTR\x01\x00\x03", 7));
  stranger.Send(std::string(1500, '\0'));
  stranger.Send(std::string(65000, 'V'));
  // A client of another version is told the service's.
  Datagram lookup;
  lookup.kind = Kind::Lookup;
  lookup.request = 42;
  lookup.code = {'K', '7', 'M', '2', 'Q', 'P'};
  std::string newer = Encode(lookup);
  // Byte 4 becomes 2. The service answers with ErrorKind::Version, its own version in detail and
  // the same request 42.
  newer[4] = 2;
  stranger.Send(newer);
  const std::optional<std::string> told = stranger.Next(10000);
  ASSERT_TRUE(told) << "no answer to a newer client";
  Refusal refusal;
  const std::optional<Datagram> error = Decode(*told, refusal);
  ASSERT_TRUE(error) << refusal.why;
  EXPECT_EQ(error->kind, Kind::Error);
  EXPECT_EQ(error->error, ErrorKind::Version);
  EXPECT_EQ(error->detail, kRendezvousVersion);
  EXPECT_EQ(error->request, 42U);
  // The four hostile datagrams went before the versioned one; none of them brought a reply.
  EXPECT_FALSE(stranger.Next(0)) << "a hostile datagram was answered";

  host.client.Host(Micros());
  const std::string offer = "v=0\r\na=ice-ufrag:J01n\r\n" + std::string(1100, 'j');
  const std::string answer = "v=0\r\na=ice-ufrag:H0st\r\n" + std::string(900, 'h');
  bool joined = false;
  // Bounded in rounds (of at most 10 ms each) and in datagrams.
  for (int round = 0; round < 2000 && host.sent + joiner.sent < 400; ++round) {
    const uint64_t now = Micros();
    host.Pump(now);
    joiner.Pump(now);
    // The joiner joins once, when the host first has a code. After that its state is no longer
    // Idle.
    if (host.client.code() && joiner.client.state() == Client::State::Idle) {
      joiner.client.Join(CodeText(*host.client.code()), now);
    }
    if (joiner.client.state() == Client::State::Describing) joiner.client.Offer(offer, now);
    for (const auto& intro : host.client.TakeIntroductions()) {
      EXPECT_EQ(intro.description, offer);
      // The address the host is told must be the joiner's real socket as the service saw it.
      EXPECT_EQ(AddressText(intro.joiner), "127.0.0.1:" + std::to_string(PortOf(joiner.fd)));
      host.client.AnswerIntroduction(intro.id, answer, now);
    }
    if (joiner.client.state() == Client::State::Answered ||
        joiner.client.state() == Client::State::Failed) {
      joined = joiner.client.state() == Client::State::Answered;
      break;
    }
    // Sleeps until either socket has input or 10 ms pass, so rounds do not spin.
    pollfd p[2] = {{host.fd, POLLIN, 0}, {joiner.fd, POLLIN, 0}};
    poll(p, 2, 10);
  }
  ASSERT_TRUE(joined) << joiner.client.FailureText() << "\n" << program.err();
  EXPECT_EQ(joiner.client.host_description(), answer);
  EXPECT_EQ(AddressText(joiner.client.host_address()),
            "127.0.0.1:" + std::to_string(PortOf(host.fd)));
  // Credentials in coturn's scheme, for the secret in the file, valid for 600 s.
  const IceServers& ice = joiner.client.ice();
  // The one --stun and one --turn given on the command line.
  ASSERT_EQ(ice.servers.size(), 2U);
  const size_t colon = ice.username.find(':');
  ASSERT_NE(colon, std::string::npos);
  // The username starts with an expiry in Unix seconds before a colon. A window of (500, 600] from
  // now allows up to 100 s of test time after issue.
  const int64_t expires = std::stoll(ice.username.substr(0, colon));
  const int64_t unix_now = std::time(nullptr);
  EXPECT_GT(expires, unix_now + 500);
  EXPECT_LE(expires, unix_now + 600);
  // The password must derive from "north", the file's line without its newline.
  EXPECT_EQ(ice.password, TurnPassword("north", ice.username));

  const std::string code = CodeText(*host.client.code());
  // SIGTERM must end the program with status 0.
  program.Signal(SIGTERM);
  EXPECT_EQ(program.End(), 0);
  const std::string err = program.err();
  for (const std::string& line :
       {"code " + code + " registered by 127.0.0.1:" + std::to_string(PortOf(host.fd)),
        "introduction 1 to " + code + " from 127.0.0.1:" + std::to_string(PortOf(joiner.fd)),
        "introduction 1 answered by the host of " + code}) {
    EXPECT_NE(err.find(line + "\n"), std::string::npos) << line << "\n" << err;
  }
  // Summary written on stopping: one code held and given, and one introduction.
  EXPECT_NE(err.find("\nstopping: 1 codes held; 1 given, 1 introductions, "), std::string::npos)
      << err;
  // Five refused: the four hostile datagrams and the one of another version.
  EXPECT_NE(err.find(" datagrams taken, 5 refused\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace veltrach::rendezvous
