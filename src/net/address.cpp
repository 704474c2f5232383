#include "net/address.h"

#include <algorithm>
#include <cctype>

#include "net/protocol.h"
#include "toolkit/text.h"

namespace veltrach::net {

namespace {

// Long enough to show any address a person would type.
constexpr size_t kMostShownChars = 64;

std::string Quoted(const std::string& text) {
  return "\"" + tk::Printable(text, kMostShownChars) + "\"";
}

}  // namespace

bool ParsePort(const std::string& text, uint16_t& port, std::string& error) {
  const bool digits =
      !text.empty() && text.size() <= 5 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const unsigned long value = digits ? std::stoul(text) : 0;
  if (value < 1 || value > 65535) {
    error = "the port must be a number from 1 to 65535, not " + Quoted(text);
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

bool ParseHostAddress(const std::string& text, std::string& address, uint16_t& port,
                      std::string& error) {
  port = kDefaultPort;
  if (text.find("://") != std::string::npos) {
    error = Quoted(text) +
            " is not an address a host can have: type the host's name or numbers alone, such as "
            "192.168.1.20";
    return false;
  }
  // The game's network takes IPv4 only; an IPv6 address has more than one colon, or brackets.
  if (std::count(text.begin(), text.end(), ':') > 1 || text.find('[') != std::string::npos) {
    error = Quoted(text) + " is an IPv6 address: type the host's IPv4 numbers or its name";
    return false;
  }
  const size_t colon = text.find(':');
  address = text.substr(0, colon);
  if (address.empty()) {
    error = "type the host's address, such as 192.168.1.20 or 192.168.1.20:6667";
    return false;
  }
  // A host name or IPv4 numbers: letters, digits, dots and hyphens, as long as a name may be.
  const bool name =
      address.size() <= 253 && std::all_of(address.begin(), address.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
      });
  if (!name) {
    error = Quoted(text) + " is not an address a host can have";
    return false;
  }
  return colon == std::string::npos || ParsePort(text.substr(colon + 1), port, error);
}

}  // namespace veltrach::net
