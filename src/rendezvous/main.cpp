// veltrach-rendezvous: the socket loop around the service's logic (service.h). It reads the
// clock, the kernel's randomness and the socket, hands each datagram to the logic with where it
// came from and when, sends what the logic asks, and writes the logic's lines to standard error
// (where journald takes them). SIGTERM or SIGINT ends it with status 0.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "rendezvous/options.h"
#include "rendezvous/service.h"

namespace {

using namespace veltrach::rendezvous;

// Set only by the signal handler; both the outer loop and the receive batch check it, so a stop
// takes effect after the current datagram.
volatile std::sig_atomic_t stopping = 0;

void Stop(int) {
  stopping = 1;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // Flushed per line, so each line leaves at once even if standard error is buffered.
  std::fflush(stderr);
}

void Randomness(uint8_t* bytes, size_t size) {
  // getrandom may fill fewer bytes than asked, so it is called until all are filled; an
  // interrupted call is retried, and any other failure logs the reason and aborts.
  while (size > 0) {
    const ssize_t n = getrandom(bytes, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      Say(std::string("no randomness from the kernel: ") + std::strerror(errno));
      std::abort();
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

Now ReadClock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  Now now;
  // Monotonic milliseconds for timing, unaffected by clock changes, with wall-clock unix seconds
  // beside them: tv_sec 5 and tv_nsec 250000000 give 5250 ms.
  now.ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  now.unix_seconds = static_cast<int64_t>(std::time(nullptr));
  return now;
}

// An address the socket gave, as the logic sees it: an IPv4 client of an IPv6 socket is IPv4.
bool FromSockaddr(const sockaddr_storage& ss, Address& a) {
  a = Address{};
  if (ss.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(ss);
    a.family = 4;
    std::memcpy(a.bytes.data(), &in.sin_addr, 4);
    a.port = ntohs(in.sin_port);
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(ss);
    a.port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      a.family = 4;
      std::memcpy(a.bytes.data(), in6.sin6_addr.s6_addr + 12, 4);
    } else {
      a.family = 6;
      std::memcpy(a.bytes.data(), in6.sin6_addr.s6_addr, 16);
    }
    return true;
  }
  // Any other family gives false, and the caller drops the datagram.
  return false;
}

// The form follows the socket, not the address: on an IPv6 socket an IPv4 address goes back out as
// ::ffff: and its four bytes, the zeroed storage giving the ten leading zero bytes.
socklen_t ToSockaddr(const Address& a, int socket_family, sockaddr_storage& ss) {
  ss = sockaddr_storage{};
  if (socket_family == AF_INET) {
    auto& in = reinterpret_cast<sockaddr_in&>(ss);
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr, a.bytes.data(), 4);
    in.sin_port = htons(a.port);
    return sizeof(in);
  }
  auto& in6 = reinterpret_cast<sockaddr_in6&>(ss);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(a.port);
  if (a.family == 4) {
    in6.sin6_addr.s6_addr[10] = 0xFF;
    in6.sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(in6.sin6_addr.s6_addr + 12, a.bytes.data(), 4);
  } else {
    std::memcpy(in6.sin6_addr.s6_addr, a.bytes.data(), 16);
  }
  return sizeof(in6);
}

// The socket at the address asked for, or -1 with the reason.
int OpenSocket(const Options& options, int& family, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options.listen_port);
  if (const int e = getaddrinfo(options.listen_host.c_str(), port.c_str(), &hints, &found)) {
    error = options.listen_host + " is not an address here: " + gai_strerror(e);
    return -1;
  }
  int fd = -1;
  // Tries each address getaddrinfo found until one binds; `error` keeps the latest failure, and
  // `family` is set only for the socket returned.
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (ai->ai_family == AF_INET6) {
      // "::" takes IPv4 clients too.
      const int off = 0;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    }
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      error = "cannot take " + options.listen_host + " port " + port + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
      continue;
    }
    family = ai->ai_family;
  }
  freeaddrinfo(found);
  return fd;
}

std::string ServerText(const Server& s) {
  static const char* kinds[] = {"", "STUN", "TURN", "TURN over TCP", "TURN over TLS"};
  // A host with a colon is an IPv6 literal and gets brackets, as in TURN [2001:db8::1]:3478;
  // `kinds` is indexed by the ServerKind's value.
  const bool v6 = s.host.find(':') != std::string::npos;
  return std::string(kinds[static_cast<int>(s.kind)]) + " " + (v6 ? "[" : "") + s.host +
         (v6 ? "]" : "") + ":" + std::to_string(s.port);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // Bad options print the reason and the usage to standard error with status 2; --help and
  // --version print to standard output with status 0.
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "veltrach-rendezvous: %s\n\n%s", error.c_str(), Usage().c_str());
    return 2;
  }
  if (options.help) {
    std::printf("%s", Usage().c_str());
    return 0;
  }
  if (options.version) {
    std::printf("veltrach-rendezvous %s\n", VELTRACH_VERSION);
    return 0;
  }
  bool turn = false;
  // Any server other than STUN is a TURN server and so needs the secret.
  for (const Server& s : options.config.servers) turn = turn || s.kind != ServerKind::Stun;
  if (!options.secret_file.empty()) {
    std::string warning;
    if (!ReadSecretFile(options.secret_file, options.config.turn_secret, warning, error)) {
      Say("cannot read the TURN secret from " + options.secret_file + ": " + error);
      return 1;
    }
    // A warning about the file is logged, but the service still starts.
    if (!warning.empty()) Say("the TURN secret's file " + options.secret_file + ": " + warning);
  }
  if (turn && options.config.turn_secret.empty()) {
    Say(options.secret_file.empty()
            ? "a TURN server is named but no secret: give --turn-secret-file"
            : "a TURN server is named but the secret in " + options.secret_file + " is empty");
    return 1;
  }

  int family = AF_INET;
  const int fd = OpenSocket(options, family, error);
  if (fd < 0) {
    Say(error);
    return 1;
  }
  sockaddr_storage bound{};
  socklen_t bound_size = sizeof(bound);
  // Read back so the log shows the real port when port 0 asked for any free one.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_size);
  Address here;
  FromSockaddr(bound, here);
  if (family == AF_INET6 && here.family == 6) {
    Say("listening on " + AddressText(here) + " (IPv4 as well)");
  } else {
    Say("listening on " + AddressText(here));
  }
  for (const Server& s : options.config.servers) Say("naming " + ServerText(s));
  if (turn) {
    Say("TURN credentials are valid for " + std::to_string(options.config.turn_lifetime_s) + " s");
  }

  struct sigaction action {};
  action.sa_handler = Stop;
  sigemptyset(&action.sa_mask);
  // A signal also cuts poll short, so the loop sees `stopping` without waiting out the timeout.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  Service service(options.config, Randomness);
  std::vector<char> buffer(65536);
  while (stopping == 0) {
    pollfd p{fd, POLLIN, 0};
    // The 100 ms timeout keeps Tick running about ten times a second when nothing arrives; poll's
    // result is not needed, as the non-blocking reads below find what is there.
    poll(&p, 1, 100);
    // A wake takes what has arrived, up to a bound, so that the clock and ticks keep going.
    for (int i = 0; i < 256 && stopping == 0; ++i) {
      sockaddr_storage from{};
      socklen_t from_size = sizeof(from);
      const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
      // The socket is non-blocking, so an empty queue ends the batch with an error such as EAGAIN
      // instead of waiting.
      if (n < 0) break;
      Address sender;
      if (!FromSockaddr(from, sender)) continue;
      // Each datagram gets its own clock reading, so a long batch does not stamp later ones with
      // an early time.
      service.Receive(sender, std::string(buffer.data(), static_cast<size_t>(n)), ReadClock());
    }
    // Tick runs after the batch, and outgoing datagrams and log lines are taken only after both,
    // so replies to this batch leave in the same pass.
    service.Tick(ReadClock());
    for (const Service::Outgoing& out : service.TakeOutgoing()) {
      sockaddr_storage to{};
      const socklen_t size = ToSockaddr(out.to, family, to);
      // A datagram the kernel cannot take now is lost, as any datagram may be; clients resend.
      sendto(fd, out.bytes.data(), out.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), size);
    }
    for (const std::string& line : service.TakeLog()) Say(line);
  }
  const ServiceStats& stats = service.stats();
  uint64_t refused = 0;
  // Refusals are counted per reason and summed for the closing line.
  for (const auto& [why, n] : stats.refused) refused += n;
  Say("stopping: " + std::to_string(service.hosts()) + " codes held; " +
      std::to_string(stats.registered) + " given, " + std::to_string(stats.introductions) +
      " introductions, " + std::to_string(stats.received) + " datagrams taken, " +
      std::to_string(refused) + " refused");
  close(fd);
  return 0;
}
