// A tiny UDP probe for the lab's self-test: what a router lets through, told by a server on the
// lab's internet that answers from the address a probe was sent to, from another port of it,
// and from another address, and once more long after. A test tool, never installed.
//
//   udp_probe serve SECONDS LATE_MS ADDRESS_A ADDRESS_B PORT_1 PORT_2
//     listens on A:1, A:2, B:1 and B:2. A probe to A:1 is answered "seen IP:PORT" (where it came
//     from) from A:1, then "other-port" from A:2 and "other-address" from B:2, and "late" from
//     A:1 LATE_MS after the last probe to it; a probe to B:1 is answered "seen" from B:1 alone.
//     (B:1 is never the one that answers unasked: a router that dropped that answer would still
//     remember it, and then could not give the machine's port to the flow towards B:1.)
//     Ends after SECONDS or 1000 datagrams.
//   udp_probe ask ADDRESS_A ADDRESS_B PORT_1 LATE_MS
//     from one socket, probes A:1, then B:1, and prints a line for each finding (see Report).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Address(const char* ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip, &a.sin_addr) != 1) {
    std::fprintf(stderr, "udp_probe: not an IPv4 address: %s\n", ip);
    std::exit(2);
  }
  return a;
}

std::string Text(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

int Bound(const sockaddr_in& at) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    std::fprintf(stderr, "udp_probe: cannot bind %s: %s\n", Text(at).c_str(), std::strerror(errno));
    std::exit(1);
  }
  return s;
}

void SendTo(int s, const sockaddr_in& to, const std::string& text) {
  ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The next datagram on any of `sockets` within `ms`: which socket, from where, what.
struct Datagram {
  size_t socket = 0;
  sockaddr_in from{};
  std::string text;
};
std::optional<Datagram> Receive(const std::vector<int>& sockets, int ms) {
  std::vector<pollfd> fds;
  for (int s : sockets) fds.push_back({s, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), ms) <= 0) return std::nullopt;
  for (size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & POLLIN) == 0) continue;
    char buffer[256];
    Datagram d;
    d.socket = i;
    socklen_t length = sizeof d.from;
    const ssize_t n = ::recvfrom(sockets[i], buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&d.from), &length);
    if (n < 0) return std::nullopt;
    d.text.assign(buffer, static_cast<size_t>(n));
    return d;
  }
  return std::nullopt;
}

int Serve(int seconds, int late_ms, const char* a, const char* b, int port_1, int port_2) {
  const std::vector<int> sockets = {Bound(Address(a, port_1)), Bound(Address(a, port_2)),
                                    Bound(Address(b, port_1)), Bound(Address(b, port_2))};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  // The late answers due, by the client they go to.
  std::map<std::string, std::pair<Clock::time_point, sockaddr_in>> late;
  for (int datagrams = 0; datagrams < 1000 && Clock::now() < end;) {
    for (auto it = late.begin(); it != late.end();) {
      if (Clock::now() < it->second.first) {
        ++it;
        continue;
      }
      SendTo(sockets[0], it->second.second, "late");
      it = late.erase(it);
    }
    const std::optional<Datagram> d = Receive(sockets, 50);
    if (!d || d->text != "probe") continue;
    ++datagrams;
    const std::string seen = "seen " + Text(d->from);
    SendTo(sockets[d->socket], d->from, seen);
    if (d->socket != 0) continue;
    SendTo(sockets[1], d->from, "other-port");
    SendTo(sockets[3], d->from, "other-address");
    late[Text(d->from)] = {Clock::now() + std::chrono::milliseconds(late_ms), d->from};
  }
  return 0;
}

// Probes `to` until it answers "seen" (three tries, a second in all), then listens 400 ms more
// for whatever else comes; returns what came, by its first word.
std::map<std::string, std::string> Probe(int s, const sockaddr_in& to) {
  std::map<std::string, std::string> heard;
  for (int attempt = 0; attempt < 3 && heard.count("seen") == 0; ++attempt) {
    SendTo(s, to, "probe");
    const auto until = Clock::now() + std::chrono::milliseconds(330);
    while (Clock::now() < until) {
      const std::optional<Datagram> d = Receive({s}, 20);
      if (d) heard[d->text.substr(0, d->text.find(' '))] = d->text;
    }
  }
  const auto until = Clock::now() + std::chrono::milliseconds(400);
  while (Clock::now() < until) {
    const std::optional<Datagram> d = Receive({s}, 20);
    if (d) heard[d->text.substr(0, d->text.find(' '))] = d->text;
  }
  return heard;
}

// One line per finding, for the lab's table:
//   mapped IP:PORT          where the first probe came from, as the server saw it ("none")
//   from-same yes|no        the answer from the address probed
//   from-other-port yes|no  from another port of that address
//   from-other-address yes|no
//   second-mapping same|changed|none  the port seen by a second destination
//   late yes|no             an answer from the first address long after the last probe
int Ask(const char* a, const char* b, int port_1, int late_ms) {
  const int s = Bound(Address("0.0.0.0", 0));
  const std::map<std::string, std::string> first = Probe(s, Address(a, port_1));
  const auto yes = [&](const char* word) { return first.count(word) != 0 ? "yes" : "no"; };
  const std::string mapped = first.count("seen") != 0 ? first.at("seen").substr(5) : "none";
  std::printf("mapped %s\nfrom-same %s\nfrom-other-port %s\nfrom-other-address %s\n",
              mapped.c_str(), yes("seen"), yes("other-port"), yes("other-address"));
  std::fflush(stdout);
  const std::map<std::string, std::string> second = Probe(s, Address(b, port_1));
  const std::string again = second.count("seen") != 0 ? second.at("seen").substr(5) : "";
  std::printf("second-mapping %s\n", again.empty() ? "none" : again == mapped ? "same" : "changed");
  std::fflush(stdout);
  // The late answer is due late_ms after the first probe that got through; a second more for it.
  bool late = false;
  const auto until = Clock::now() + std::chrono::milliseconds(late_ms + 1000);
  while (!late && Clock::now() < until) {
    const std::optional<Datagram> d = Receive({s}, 100);
    late = d && d->text == "late";
  }
  std::printf("late %s\n", late ? "yes" : "no");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 8) {
    return Serve(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6]),
                 std::atoi(argv[7]));
  }
  if (mode == "ask" && argc == 6) {
    return Ask(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  std::fprintf(stderr,
               "usage: udp_probe serve SECONDS LATE_MS ADDRESS_A ADDRESS_B PORT_1 PORT_2\n"
               "       udp_probe ask ADDRESS_A ADDRESS_B PORT_1 LATE_MS\n");
  return 2;
}
