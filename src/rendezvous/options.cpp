/*
 * Parses the rendezvous service's command line into Options and reads the TURN secret file. One
 * table of options, built once, serves both ParseOptions, which finds each argument's entry by
 * exact name and hands its value to that entry's function, and Usage, which prints the entries in
 * table order. Each function fills the options or the server list and reports a bad value through
 * `error`, which ParseOptions prefixes with the option's name.
 */
#include "rendezvous/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <type_traits>

namespace veltrach::rendezvous {

namespace {

// The default port for STUN and for TURN over UDP or TCP; TURN over TLS defaults to kTurnTlsPort.
constexpr uint16_t kStunPort = 3478;
constexpr uint16_t kTurnTlsPort = 5349;
// The most bytes a secret file may hold, checked against its size and again while reading.
constexpr size_t kMostSecretBytes = 4096;

bool Number(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
  // At most ten digits, so the value stays far below uint64_t's limit and cannot wrap, and the
  // range is checked only afterwards. Signs, spaces and other characters fail; leading zeros pass,
  // so '0080' is 80.
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value >= low && value <= high;
}

struct Option {
  const char* name;
  const char* value;  // null: it takes none
  const char* help;
  // Takes the value (empty for an option without one), the options being built, and a place for
  // the reason on failure.
  std::function<bool(const std::string& value, Options& o, std::string& error)> apply;
};

bool AddServer(ServerKind kind, uint16_t default_port, const std::string& value, Options& o,
               std::string& error) {
  Server s;
  s.kind = kind;
  // The default stands unless SplitHostPort finds a port: a bare host for --turn-tls gets 5349,
  // the same host with ':443' gets 443.
  s.port = default_port;
  if (!SplitHostPort(value, s.host, s.port, error)) return false;
  if (!ServerNameOk(s.host)) {
    error = "'" + value + "' is not a server's name (letters, digits, dots and hyphens, at most " +
            std::to_string(kMaxServerName) + ")";
    return false;
  }
  // Checked after the name, so a bad name is reported even when the list is full.
  if (o.config.servers.size() >= kMaxServers) {
    error = "at most " + std::to_string(kMaxServers) + " servers can be named";
    return false;
  }
  o.config.servers.push_back(s);
  return true;
}

bool ReadCount(const std::string& value, uint64_t low, uint64_t high, uint64_t& n,
               std::string& error) {
  if (Number(value, low, high, n)) return true;
  error = "'" + value + "' is not a whole number from " + std::to_string(low) + " to " +
          std::to_string(high);
  return false;
}

// An option that sets one number of the options, from `low` to `high`.
template <typename Member>
auto Count(Member member, uint64_t low, uint64_t high) {
  // The lambda holds an accessor returning a reference to the field; the ranges given keep the
  // narrowing cast exact, as 86400 fits a uint32_t.
  return [member, low, high](const std::string& value, Options& o, std::string& error) {
    uint64_t n = 0;
    if (!ReadCount(value, low, high, n, error)) return false;
    auto& field = member(o);
    field = static_cast<std::remove_reference_t<decltype(field)>>(n);
    return true;
  };
}

const std::vector<Option>& Table() {
  // A function-local static, built on first use and shared by every later call; its order is the
  // order Usage prints.
  static const std::vector<Option> table = {
      {"--listen", "ADDRESS[:PORT]",
       "where to take requests (default 0.0.0.0:6668; :: takes IPv6 too; port 0: any free one)",
       [](const std::string& v, Options& o, std::string& error) {
         return SplitHostPort(v, o.listen_host, o.listen_port, error);
       }},
      {"--stun", "HOST[:PORT]", "name this STUN server to players (port 3478 unless given)",
       [](const std::string& v, Options& o, std::string& error) {
         return AddServer(ServerKind::Stun, kStunPort, v, o, error);
       }},
      {"--turn", "HOST[:PORT]", "name this TURN server, over UDP, with credentials (port 3478)",
       [](const std::string& v, Options& o, std::string& error) {
         return AddServer(ServerKind::TurnUdp, kStunPort, v, o, error);
       }},
      {"--turn-tcp", "HOST[:PORT]", "name this TURN server over TCP (port 3478)",
       [](const std::string& v, Options& o, std::string& error) {
         return AddServer(ServerKind::TurnTcp, kStunPort, v, o, error);
       }},
      {"--turn-tls", "HOST[:PORT]", "name this TURN server over TLS (port 5349)",
       [](const std::string& v, Options& o, std::string& error) {
         return AddServer(ServerKind::TurnTls, kTurnTlsPort, v, o, error);
       }},
      {"--turn-secret-file", "FILE",
       "the secret shared with the TURN servers (coturn's static-auth-secret)",
       [](const std::string& v, Options& o, std::string&) {
         o.secret_file = v;
         return true;
       }},
      {"--turn-lifetime", "SECONDS", "how long TURN credentials are valid (default 600)",
       Count([](Options& o) -> uint32_t& { return o.config.turn_lifetime_s; }, 60, 86400)},
      {"--max-hosts", "N", "the most codes held at once (default 10000)",
       Count([](Options& o) -> size_t& { return o.config.limits.hosts; }, 1, 1000000)},
      {"--max-introductions", "N", "the most introductions under way at once (default 2000)",
       Count([](Options& o) -> size_t& { return o.config.limits.introductions; }, 1, 100000)},
      {"--max-addresses", "N",
       "the most addresses whose rates are kept (default 65536; networks: a quarter as many)",
       [](const std::string& v, Options& o, std::string& error) {
         uint64_t n = 0;
         if (!ReadCount(v, 16, 10000000, n, error)) return false;
         o.config.limits.addresses = n;
         // Networks get a quarter as many: 65536 gives 16384, and the lowest allowed 16 gives 4.
         o.config.limits.networks = n / 4;
         return true;
       }},
      {"--lookups-per-minute", "N",
       "look-ups one address may make a minute (default 6; its network five times as many)",
       [](const std::string& v, Options& o, std::string& error) {
         uint64_t n = 0;
         if (!ReadCount(v, 1, 600, n, error)) return false;
         const auto per_minute = static_cast<double>(n);
         // The first of each pair is the per-minute count divided by 60, the second the count
         // itself: 6 gives {0.1, 6} for an address and {0.5, 30} for its network.
         o.config.limits.lookups = {per_minute / 60, per_minute};
         o.config.limits.network_lookups = {5 * per_minute / 60, 5 * per_minute};
         return true;
       }},
      {"--help", nullptr, "print this and end",
       [](const std::string&, Options& o, std::string&) {
         o.help = true;
         return true;
       }},
      {"--version", nullptr, "print the version and end",
       [](const std::string&, Options& o, std::string&) {
         o.version = true;
         return true;
       }},
  };
  return table;
}

}  // namespace

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port, std::string& error) {
  std::string port_text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    // Brackets let an IPv6 literal take a port: '[::1]:6668' gives host ::1 and port 6668, '[::1]'
    // leaves the port as it was, and anything but ':' after ']' is refused.
    if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
      error = "'" + text + "' is not an address: a '[' without its ']'";
      return false;
    }
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) port_text = text.substr(close + 2);
    if (close + 1 < text.size() && port_text.empty()) {
      error = "'" + text + "' has an empty port";
      return false;
    }
  } else if (std::count(text.begin(), text.end(), ':') > 1) {
    // Two or more colons without brackets can only be an IPv6 address, so '::' is all host and no
    // port is read from it.
    host = text;  // an IPv6 address without a port
  } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    if (port_text.empty()) {
      error = "'" + text + "' has an empty port";
      return false;
    }
  } else {
    host = text;
  }
  // Both '[]:80' and ':80' end here.
  if (host.empty()) {
    error = "'" + text + "' has no address";
    return false;
  }
  if (!port_text.empty()) {
    uint64_t n = 0;
    if (!Number(port_text, 0, 65535, n)) {
      error = "'" + port_text + "' is not a port (0 to 65535)";
      return false;
    }
    port = static_cast<uint16_t>(n);
  }
  return true;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  const std::vector<Option>& table = Table();
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool has_value = false;
    // Only arguments starting with '--' are split, at the first '=', so the value itself may hold
    // further '='.
    if (const size_t eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    const Option* option = nullptr;
    for (const Option& o : table) {
      if (name == o.name) option = &o;
    }
    if (option == nullptr) {
      error = "'" + args[i] + "' is not an option";
      return false;
    }
    if (option->value == nullptr) {
      if (has_value) {
        error = name + " takes no value";
        return false;
      }
    } else if (!has_value) {
      if (i + 1 >= args.size()) {
        error = name + " needs " + option->value;
        return false;
      }
      // The next argument is taken whatever it looks like, so '--listen --help' sets the listen
      // address to '--help'.
      value = args[++i];
    }
    // Refused in both forms, '--stun=' as well as an empty next argument.
    if (option->value != nullptr && value.empty()) {
      error = name + " needs " + option->value + ", not nothing";
      return false;
    }
    // Options apply in the order given and may repeat: each --stun adds a server, while a later
    // --listen replaces an earlier one.
    if (!option->apply(value, options, error)) {
      error = name + ": " + error;
      return false;
    }
  }
  return true;
}

std::string Usage() {
  std::string text =
      "Usage: veltrach-rendezvous [OPTION]...\n"
      "Gives Veltrach hosts join codes and introduces joiners to them, naming the STUN and TURN\n"
      "servers both should use. Keeps nothing on disk; logs to standard error.\n\n";
  for (const Option& o : Table()) {
    std::string left = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
    text += left + "\n      " + o.help + "\n";
  }
  return text;
}

bool ReadSecretFile(const std::string& path, std::string& secret, std::string& warning,
                    std::string& error) {
  // Never blocks on a pipe or a device: a regular file only.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string text;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ok = false;
  } else if (static_cast<size_t>(st.st_size) > kMostSecretBytes) {
    error = "larger than " + std::to_string(kMostSecretBytes) + " bytes";
    ok = false;
  } else {
    char buffer[kMostSecretBytes + 1];
    ssize_t n = 0;
    // Each read asks for one byte more than the cap, and reading stops once the text passes it, so
    // a file that grew after fstat is caught without reading it all.
    while ((n = read(fd, buffer, sizeof(buffer))) > 0 && text.size() <= kMostSecretBytes) {
      text.append(buffer, static_cast<size_t>(n));
    }
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
    } else if (text.size() > kMostSecretBytes) {
      error = "larger than " + std::to_string(kMostSecretBytes) + " bytes";
      ok = false;
    }
  }
  close(fd);
  if (!ok) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Trailing line ends were stripped first, so 'secret\n' or 'secret\r\n' is one line, and any
  // line end left is inside the text.
  if (text.find_first_of("\r\n") != std::string::npos) {
    error = "more than one line";
    return false;
  }
  // An empty file gives an empty secret and success; main refuses that only when a TURN server is
  // named.
  secret = text;
  warning.clear();
  // Any group or other permission bit, not only read, raises the warning; the secret is still
  // used.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    warning = "others than its owner may read it";
  }
  return true;
}

}  // namespace veltrach::rendezvous
