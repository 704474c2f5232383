// What the game and the rendezvous service (veltrach-rendezvous) say to each other over UDP, and
// how it is written. A host registers and gets a join code, which it keeps alive by refreshing
// it; a joiner looks the code up, hands the service its description (the ICE agent's text,
// opaque here) for the host, and asks until the host's description comes back. The service
// names the STUN and TURN servers it knows, with short-lived TURN credentials, and says at which
// address it saw each side.
//
// Every datagram starts with the magic "VLTR", the protocol version and its kind, then a request
// id: a client picks it and resends the same request until an answer carrying that id arrives.
// Numbers are little-endian. A request is padded with zero bytes to exactly kRequestBytes, and
// the service never answers a datagram with more bytes than it had, so that a forged source
// address cannot turn the service into an amplifier. Nothing is longer than kMaxDatagram. Decode
// checks every size, count, length and character and refuses the whole datagram with the reason.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrach::rendezvous {

// "VLTR" as it appears on the wire.
constexpr uint32_t kRendezvousMagic = 0x52544C56;
constexpr uint16_t kRendezvousVersion = 1;
// The service's port when none is named: one above the game's own. (3479, beside STUN's 3478,
// is where coturn opens its alternative port on a machine with two addresses.)
constexpr uint16_t kRendezvousPort = 6668;
// The longest datagram either side sends or takes, and the exact size of every request.
constexpr size_t kMaxDatagram = 1200;
constexpr size_t kRequestBytes = kMaxDatagram;
// A description travels in up to kMaxPieces pieces; every piece but the last is full.
constexpr size_t kPieceBytes = 1000;
constexpr size_t kMaxPieces = 2;
constexpr size_t kMaxDescription = kPieceBytes * kMaxPieces;
// The servers one answer names, and the longest name of one.
constexpr size_t kMaxServers = 4;
constexpr size_t kMaxServerName = 64;
constexpr size_t kMaxCredential = 64;

// A join code: 6 characters from an alphabet without look-alikes (no 0 or O, no 1, I or L).
constexpr size_t kCodeLength = 6;
constexpr char kCodeAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr size_t kCodeLetters = sizeof(kCodeAlphabet) - 1;
using Code = std::array<char, kCodeLength>;

std::string CodeText(const Code& code);
bool IsCodeLetter(char c);
// A code as a person typed it: any case, with spaces or hyphens between; nothing, with the
// reason, when it cannot be one.
std::optional<Code> ReadCode(const std::string& typed, std::string& why);

// An address and port as the service saw it (IPv4 or IPv6).
struct Address {
  uint8_t family = 4;  // 4 or 6
  std::array<uint8_t, 16> bytes{};
  uint16_t port = 0;

  bool operator==(const Address&) const = default;
};
// "203.0.113.7:6667" or "[2001:db8::1]:6667".
std::string AddressText(const Address& a);

// Whether `host` may be a server's name in a datagram: letters, digits, dots, hyphens and colons
// (an IPv6 address, without brackets), at most kMaxServerName.
bool ServerNameOk(const std::string& host);

// A server the service names to both sides' ICE agents.
enum class ServerKind : uint8_t { Stun = 1, TurnUdp = 2, TurnTcp = 3, TurnTls = 4 };
struct Server {
  ServerKind kind = ServerKind::Stun;
  std::string host;  // a name or numbers (IPv6 without brackets), at most kMaxServerName
  uint16_t port = 0;

  bool operator==(const Server&) const = default;
};
// What an ICE agent needs from the service: the servers, and credentials for the TURN ones
// (coturn's shared-secret scheme: the user name holds the time they expire). No TURN server, no
// credentials.
struct IceServers {
  std::vector<Server> servers;
  std::string username;
  std::string password;

  bool operator==(const IceServers&) const = default;
};

// A ticket the service gives a joiner for one code: it proves the joiner looked the code up,
// lately, and names its introduction.
struct Ticket {
  uint32_t issued = 0;  // the service's clock, in seconds
  uint32_t salt = 0;    // drawn for each, so that two joiners' tickets always differ
  uint64_t mac = 0;

  bool operator==(const Ticket&) const = default;
};

// One piece of a description.
struct Piece {
  uint8_t index = 0;
  uint8_t count = 1;
  std::string text;

  bool operator==(const Piece&) const = default;
};
// A description cut into pieces, and put back together.
std::vector<Piece> CutDescription(const std::string& text);

enum class Kind : uint8_t {
  // Requests, client -> service
  Register = 1,  // host: give me a code (nonce: the same request resent gets the same code)
  Refresh = 2,   // host: keep my code alive
  Lookup = 3,    // joiner: is there a game with this code?
  Offer = 4,     // joiner: a piece of my description for the host
  Poll = 5,      // joiner: has the host answered? (a piece of its answer)
  Accept = 6,    // host: I have this piece of an introduction
  Answer = 7,    // host: a piece of my description for the joiner
  Leave = 8,     // host: my code is no longer needed
  // Answers and news, service -> client
  Hosting = 20,    // to Register and Refresh: the code, and how to keep it
  Found = 21,      // to Lookup: the ticket, the servers
  Taken = 22,      // to Offer and Answer: this piece is kept
  Waiting = 23,    // to Poll: no answer yet
  Answered = 24,   // to Poll: a piece of the host's answer
  Introduce = 25,  // to a host, unasked: a piece of a joiner's description
  Error = 26,      // to any request: refused, and why
};

enum class ErrorKind : uint8_t {
  Version = 1,     // the service speaks another version (detail: the service's)
  Malformed = 2,   // the request was not well formed
  NoSuchCode = 3,  // no game has that code
  NotYours = 4,    // the code's token is not that one
  SlowDown = 5,    // too many requests from there (detail: seconds to wait)
  Full = 6,        // the service has no room for it now
  Expired = 7,     // the ticket or the introduction is too old
  Differs = 8,     // a piece differs from the one given before
};
constexpr uint8_t kLastErrorKind = static_cast<uint8_t>(ErrorKind::Differs);

// How far the host has the introduction, as a Waiting answer says.
enum class Stage : uint8_t { NotDelivered = 0, Delivered = 1 };

// One datagram. Only the members its kind uses are written or read.
struct Datagram {
  Kind kind = Kind::Register;
  uint32_t request = 0;
  Code code{};
  uint64_t nonce = 0;  // Register
  uint64_t token = 0;  // Refresh, Accept, Answer, Leave, Hosting: the host's proof
  Ticket ticket;       // Offer, Poll, Found
  uint32_t intro = 0;  // Accept, Answer, Introduce: the introduction's number
  Piece piece;         // Offer, Answer, Introduce, Answered; Accept, Poll, Taken: its index only
  Address seen;        // Hosting, Found: where the service saw the asker; Introduce: the joiner;
                       // Answered: the host
  IceServers ice;      // Hosting, Found
  uint32_t refresh_ms = 0;                 // Hosting: refresh at least this often
  uint32_t expires_ms = 0;                 // Hosting: the code lives this long after a refresh
  Stage stage = Stage::NotDelivered;       // Waiting
  ErrorKind error = ErrorKind::Malformed;  // Error
  uint16_t detail = 0;                     // Error

  bool operator==(const Datagram&) const = default;
};

bool IsRequest(Kind kind);

std::string Encode(const Datagram& d);
// Reads a datagram; nothing, with the reason, when the bytes are not a whole, well-formed one.
// The refusal says whether the bytes began as a datagram of some version, and whether they were
// a request (kinds below 20 are requests in every version) and its id, so that the service can
// tell an older or newer client which version it speaks and a broken one that it is broken,
// while answers and strangers' bytes get no answer.
struct Refusal {
  std::string why;
  bool ours = false;  // the magic and a version
  uint16_t version = kRendezvousVersion;
  bool asks = false;  // a request, with this id
  uint32_t request = 0;
};
std::optional<Datagram> Decode(const std::string& bytes, Refusal& refusal);

}  // namespace veltrach::rendezvous
