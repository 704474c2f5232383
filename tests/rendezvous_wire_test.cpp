// The rendezvous datagrams: each kind reads back as it was written and fits one datagram, a
// request is refused unless padded to its size with zeros, and bytes that are not a whole,
// well-formed datagram are refused with a reason, never half believed. Codes are read as people
// type them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "build_paths.h"
#include "net/rendezvous_wire.h"
#include "support/case_name.h"

namespace veltrach::rendezvous {
namespace {

using testing_support::PrintTo;  // cases print as their names

// Copies exactly kCodeLength characters of text into a Code without checking them against the code
// alphabet, so text must hold at least that many characters.
Code CodeOf(const char* text) {
  Code code{};
  for (size_t i = 0; i < kCodeLength; ++i) code[i] = text[i];
  return code;
}

// Only bytes and port are set, so family keeps Address's default; Ip6 sets family to 6.
Address Ip4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  Address x;
  x.bytes = {a, b, c, d};
  x.port = port;
  return x;
}

// The 16 bytes go in as written, in network order, so {0x20, 0x01, 0x0d, 0xb8, ...} is
// 2001:db8:... as AddressText prints it.
Address Ip6(std::array<uint8_t, 16> bytes, uint16_t port) {
  Address x;
  x.family = 6;
  x.bytes = bytes;
  x.port = port;
  return x;
}

// Names four servers, the first a STUN server and the rest TURN, with a username and password. The
// hostile cases depend on this layout: resizing to one leaves only STUN while the credentials
// stay, which is refused, and copying servers[0] makes a fifth server.
IceServers Ice() {
  IceServers ice;
  ice.servers = {{ServerKind::Stun, "stun.example.net", 3478},
                 {ServerKind::TurnUdp, "198.51.100.3", 3478},
                 {ServerKind::TurnTcp, "2001:db8::3", 3478},
                 {ServerKind::TurnTls, "turn.example.net", 5349}};
  ice.username = "1800000600:vt1a2b3c4d";
  ice.password = "J9N0VrCYVI8jqVCo1ngFHE1L4ZR=";
  return ice;
}

// The request id 0x01020304 set here is the one AnotherVersionIsReadAsFarAsItsRequest expects back
// in refusal.request after a version mismatch.
Datagram Of(Kind kind) {
  Datagram d;
  d.kind = kind;
  d.request = 0x01020304;
  d.code = CodeOf("K7M2QP");
  return d;
}

// One datagram of every kind, with every member its kind carries set.
std::vector<Datagram> EveryKind() {
  // A short description. As piece 1 of 2 it is the last piece and may be short. The
  // AFirstPieceNotFull case moves it to index 0, where a non-final piece must be full, and it is
  // refused.
  const std::string text =
      "v=0\r\na=ice-ufrag:Ab12\r\na=candidate:1 1 UDP 2013266431 10.0.0.2 "
      "54321 typ host\r\n";
  std::vector<Datagram> all;
  // A Register carries an empty code and a nonce instead.
  Datagram d = Of(Kind::Register);
  d.code = {};
  d.nonce = 0x1122334455667788;
  all.push_back(d);
  // Each kind starts again from Of, so members set for the previous kind do not carry over into
  // this one.
  d = Of(Kind::Refresh);
  d.token = 0xA1A2A3A4A5A6A7A8;
  all.push_back(d);
  all.push_back(Of(Kind::Lookup));
  d = Of(Kind::Offer);
  d.ticket = {1234, 99, 0xBEEF};
  d.piece = {1, 2, text};
  all.push_back(d);
  d = Of(Kind::Poll);
  d.ticket = {1234, 99, 0xBEEF};
  // Index 1 with count 1 decodes for a Poll, while APollForAPiecePastTheLast shows that index 2 is
  // refused.
  d.piece.index = 1;
  d.piece.count = 1;
  all.push_back(d);
  d = Of(Kind::Accept);
  d.token = 77;
  d.intro = 9;
  d.piece.index = 1;
  all.push_back(d);
  d = Of(Kind::Answer);
  d.token = 77;
  d.intro = 9;
  d.piece = {0, 1, text};
  all.push_back(d);
  d = Of(Kind::Leave);
  d.token = 77;
  all.push_back(d);
  d = Of(Kind::Hosting);
  d.token = 77;
  d.refresh_ms = 2000;
  d.expires_ms = 30000;
  d.seen = Ip4(203, 0, 113, 7, 40000);
  d.ice = Ice();
  all.push_back(d);
  d = Of(Kind::Found);
  d.ticket = {1234, 99, 0xBEEF};
  d.seen = Ip6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 5000);
  d.ice = Ice();
  all.push_back(d);
  d = Of(Kind::Taken);
  d.code = {};
  d.piece.index = 1;
  all.push_back(d);
  d = Of(Kind::Waiting);
  d.code = {};
  d.stage = Stage::Delivered;
  all.push_back(d);
  d = Of(Kind::Answered);
  d.code = {};
  d.seen = Ip4(203, 0, 113, 7, 40000);
  d.piece = {0, 1, text};
  all.push_back(d);
  d = Of(Kind::Introduce);
  d.intro = 9;
  d.seen = Ip4(198, 51, 100, 4, 5000);
  // Exactly kPieceBytes at index 0 of 2 is the boundary where a non-final piece is just full
  // enough.
  d.piece = {0, 2, std::string(kPieceBytes, 'x')};
  all.push_back(d);
  d = Of(Kind::Error);
  d.code = {};
  d.error = ErrorKind::SlowDown;
  d.detail = 10;
  all.push_back(d);
  // A service with nothing to name names nothing, and gives no credentials.
  d = Of(Kind::Hosting);
  // refresh_ms 1 and expires_ms 2 are the smallest times still in order; equal times are refused
  // as out of order.
  d.token = 5;
  d.refresh_ms = 1;
  d.expires_ms = 2;
  d.seen = Ip4(10, 0, 0, 1, 1);
  all.push_back(d);
  return all;
}

// Writes the fuzzer's seeds afresh (fuzz/corpus/rendezvous/): run the test binary with
// --gtest_also_run_disabled_tests --gtest_filter='*WriteTheFuzzSeeds'.
TEST(RendezvousWireTest, DISABLED_WriteTheFuzzSeeds) {
  // Seeds are named kind-1, kind-2 and so on by their position in EveryKind, so reordering that
  // list renames the seed files.
  int n = 0;
  for (const Datagram& d : EveryKind()) {
    std::ofstream(
        testing_support::SourceDir() + "/fuzz/corpus/rendezvous/kind-" + std::to_string(++n),
        std::ios::binary)
        << Encode(d);
  }
}

TEST(RendezvousWireTest, EveryKindReadsBackAsItWasWrittenInOneDatagram) {
  for (const Datagram& d : EveryKind()) {
    // The trace shows the kind's number. Both Hosting entries trace as the same number.
    SCOPED_TRACE(static_cast<int>(d.kind));
    const std::string bytes = Encode(d);
    EXPECT_LE(bytes.size(), kMaxDatagram);
    // Requests are always padded to exactly kRequestBytes; answers only have to fit in
    // kMaxDatagram.
    if (IsRequest(d.kind)) {
      EXPECT_EQ(bytes.size(), kRequestBytes);
    }
    Refusal refusal;
    const std::optional<Datagram> read = Decode(bytes, refusal);
    ASSERT_TRUE(read.has_value()) << refusal.why;
    EXPECT_EQ(*read, d);
    // Re-encoding the decoded datagram must give the same bytes, so each of these values has
    // exactly one encoding.
    EXPECT_EQ(Encode(*read), bytes);
  }
}

// The largest answer of each kind is no longer than a request: the service never has to send
// more than it was sent.
TEST(RendezvousWireTest, TheLargestAnswersFitInARequestsSize) {
  // The largest ice block: kMaxServers servers, each with a name of kMaxServerName characters, and
  // both credentials at kMaxCredential.
  IceServers most;
  for (size_t i = 0; i < kMaxServers; ++i) {
    most.servers.push_back({ServerKind::TurnTls, std::string(kMaxServerName, 'a'), 65535});
  }
  most.username = std::string(kMaxCredential, 'u');
  most.password = std::string(kMaxCredential, 'p');
  const Address v6 = Ip6({0x20, 1, 0xd, 0xb8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 65535);
  const Piece full = {0, 1, std::string(kPieceBytes, 'x')};
  for (Kind kind : {Kind::Hosting, Kind::Found, Kind::Answered, Kind::Introduce}) {
    Datagram d = Of(kind);
    // The times stay in order (1 before 2) so that every kind here still decodes.
    d.refresh_ms = 1;
    d.expires_ms = 2;
    d.seen = v6;
    d.ice = most;
    d.piece = full;
    const std::string bytes = Encode(d);
    EXPECT_LE(bytes.size(), kRequestBytes) << static_cast<int>(kind);
    Refusal refusal;
    EXPECT_TRUE(Decode(bytes, refusal).has_value()) << refusal.why;
  }
}

// An answer cut short anywhere, or with a byte more, is no answer; a request is exactly its size.
TEST(RendezvousWireTest, EveryDatagramCutShortOrLengthenedIsRefused) {
  for (const Datagram& d : EveryKind()) {
    SCOPED_TRACE(static_cast<int>(d.kind));
    const std::string bytes = Encode(d);
    Refusal refusal;
    // Every prefix is tried, from the empty string up to one byte short, and each must be refused
    // with a non-empty reason.
    for (size_t n = 0; n < bytes.size(); ++n) {
      ASSERT_FALSE(Decode(bytes.substr(0, n), refusal).has_value()) << "cut to " << n;
      ASSERT_FALSE(refusal.why.empty());
    }
    // One trailing zero byte: a request is refused with the same reason as an oversized datagram,
    // and an answer because its bytes outrun its content.
    EXPECT_FALSE(Decode(bytes + '\0', refusal).has_value());
    EXPECT_EQ(refusal.why,
              IsRequest(d.kind) ? "longer than any datagram" : "longer than its content");
  }
}

// The test case name comes from name. The bytes are built by a function called inside the test, so
// EveryKind and Encode run there and not while the cases are listed. why is the exact refusal
// expected.
struct Hostile {
  const char* name;
  std::function<std::string()> bytes;
  const char* why;
};

// Takes the first datagram of the kind in EveryKind's order, so Hosting means the one with ice
// servers. These cases need Encode to write the broken values as given, so that only Decode judges
// them.
std::string Mutated(Kind kind, const std::function<void(Datagram&)>& change) {
  for (Datagram d : EveryKind()) {
    if (d.kind != kind) continue;
    change(d);
    return Encode(d);
  }
  // With no datagram of that kind the result is empty, and it would then be refused as shorter
  // than any datagram.
  return {};
}

// Bytes at an offset of a datagram's encoding replaced.
std::string Patched(Kind kind, size_t at, std::string with) {
  std::string bytes = Mutated(kind, [](Datagram&) {});
  bytes.replace(at, with.size(), with);
  return bytes;
}

class RendezvousHostileTest : public testing::TestWithParam<Hostile> {};

TEST_P(RendezvousHostileTest, IsRefusedWithItsReason) {
  Refusal refusal;
  EXPECT_FALSE(Decode(GetParam().bytes(), refusal).has_value());
  EXPECT_EQ(refusal.why, GetParam().why);
}

// ARequestNotPadded keeps the first 17 bytes of a Lookup. Its expected reason shows these bytes
// pass the shortest-datagram check, yet a request below kRequestBytes is refused as unpadded.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousHostileTest,
    testing::Values(
        Hostile{"Nothing", [] { return std::string(); }, "shorter than any datagram"},
        Hostile{"Garbage", [] { return std::string(1200, '\x5A'); }, "not a rendezvous datagram"},
        Hostile{"AStunRequest",
                [] {
                  // The length 20 is passed explicitly so that the embedded zero bytes stay in the
                  // string.
                  return std::string(
                      "\x00\x01\x00\x00\x21\x12\xA4\x42"
                      "abcdefghijkl",
                      20);
                },
                "not a rendezvous datagram"},
        Hostile{"Oversized", [] { return std::string(kMaxDatagram + 1, '\0'); },
                "longer than any datagram"},
        Hostile{"OnlyTheMagic", [] { return std::string("VLTR\x01\x00\x03", 7); },
                "shorter than any datagram"},
        Hostile{"ANewerVersion",
                [] { return Patched(Kind::Lookup, 4, std::string("\x02\x00", 2)); },
                "of version 2"},
        Hostile{"NoKnownKind", [] { return Patched(Kind::Lookup, 6, std::string("\x11", 1)); },
                "of no known kind"},
        Hostile{"ARequestNotPadded",
                [] { return Mutated(Kind::Lookup, [](Datagram&) {}).substr(0, 17); },
                "a request not padded to a request's size"},
        Hostile{"PaddingNotZero", [] { return Patched(Kind::Lookup, 1100, "x"); },
                "its padding is not zero"},
        Hostile{"ACodeWithAnO",
                [] { return Mutated(Kind::Lookup, [](Datagram& d) { d.code[2] = 'O'; }); },
                "its code has a character no code has"},
        Hostile{"ACodeWithALowerCaseLetter",
                [] { return Mutated(Kind::Refresh, [](Datagram& d) { d.code[0] = 'k'; }); },
                "its code has a character no code has"},
        Hostile{"APiecePastItsCount",
                [] { return Mutated(Kind::Offer, [](Datagram& d) { d.piece.index = 2; }); },
                "its piece is past the last of its description"},
        Hostile{"ThreePieces",
                [] { return Mutated(Kind::Answered, [](Datagram& d) {
                       // Index 0 with the one-byte text "x" would also break the full-piece rule.
                       // The expected reason shows the count is judged first.
                       d.piece = {0, 3, "x"};
                     }); },
                "its description has too many pieces"},
        Hostile{"AnEmptyPiece",
                [] { return Mutated(Kind::Answer, [](Datagram& d) { d.piece.text.clear(); }); },
                "its piece's length is out of range"},
        Hostile{"AFirstPieceNotFull",
                [] { return Mutated(Kind::Offer, [](Datagram& d) { d.piece.index = 0; }); },
                "a piece before the last of its description is not full"},
        Hostile{"APieceLongerThanAPiece",
                [] {
                  return Mutated(Kind::Answered, [](Datagram& d) {
                    // One byte past kPieceBytes; like an empty piece, it is refused as out of
                    // range.
                    d.piece.text = std::string(kPieceBytes + 1, 'x');
                  });
                },
                "its piece's length is out of range"},
        Hostile{
            "ADescriptionThatIsNotText",
            [] { return Mutated(Kind::Introduce, [](Datagram& d) { d.piece.text[5] = '\0'; }); },
            "its description is not text"},
        Hostile{"APollForAPiecePastTheLast",
                [] { return Mutated(Kind::Poll, [](Datagram& d) { d.piece.index = 2; }); },
                "its piece is past the last a description has"},
        Hostile{"FiveServers",
                [] {
                  // Appending a copy of the first server takes the four servers to five.
                  return Mutated(Kind::Found,
                                 [](Datagram& d) { d.ice.servers.push_back(d.ice.servers[0]); });
                },
                "it names too many servers"},
        Hostile{"AServerOfNoKind",
                [] {
                  return Mutated(Kind::Found, [](Datagram& d) {
                    // 5 is cast into ServerKind as a value none of the known kinds use.
                    d.ice.servers[0].kind = static_cast<ServerKind>(5);
                  });
                },
                "a server is of no known kind"},
        Hostile{"AServerNameWithASpace",
                [] {
                  // A space makes the name refused, just as a name of kMaxServerName + 1
                  // characters is.
                  return Mutated(Kind::Hosting, [](Datagram& d) { d.ice.servers[1].host = "a b"; });
                },
                "a server's name is not one"},
        Hostile{"AServerNameTooLong",
                [] {
                  return Mutated(Kind::Hosting, [](Datagram& d) {
                    d.ice.servers[1].host = std::string(kMaxServerName + 1, 'a');
                  });
                },
                "a server's name is not one"},
        Hostile{
            "AServerAtPort0",
            [] { return Mutated(Kind::Hosting, [](Datagram& d) { d.ice.servers[0].port = 0; }); },
            "a server has port 0"},
        Hostile{"TurnWithoutCredentials",
                [] { return Mutated(Kind::Found, [](Datagram& d) { d.ice.password.clear(); }); },
                "its credentials do not go with its servers"},
        Hostile{"CredentialsWithoutTurn",
                [] { return Mutated(Kind::Found, [](Datagram& d) { d.ice.servers.resize(1); }); },
                "its credentials do not go with its servers"},
        Hostile{
            "CredentialsWithASpace",
            [] { return Mutated(Kind::Found, [](Datagram& d) { d.ice.username = "1800 :x"; }); },
            "its credentials are not text"},
        Hostile{"AnAddressOfNoFamily",
                [] { return Mutated(Kind::Answered, [](Datagram& d) { d.seen.family = 5; }); },
                "an address is of no known family"},
        Hostile{"AnAddressAtPort0",
                [] { return Mutated(Kind::Hosting, [](Datagram& d) { d.seen.port = 0; }); },
                "an address has port 0"},
        Hostile{
            "RefreshingLaterThanItExpires",
            [] { return Mutated(Kind::Hosting, [](Datagram& d) { d.refresh_ms = d.expires_ms; }); },
            "its times are out of order"},
        Hostile{"AStageUnknown",
                [] {
                  // The value 2 is cast in as a Stage the decoder does not know.
                  return Mutated(Kind::Waiting,
                                 [](Datagram& d) { d.stage = static_cast<Stage>(2); });
                },
                "its stage is unknown"},
        Hostile{"AnErrorOfNoKind",
                [] {
                  // The value 9 is cast in as an ErrorKind of no known kind.
                  return Mutated(Kind::Error,
                                 [](Datagram& d) { d.error = static_cast<ErrorKind>(9); });
                },
                "its error is of no known kind"}),
    testing_support::CaseName());

// A client of another version is told apart from a stranger: its version and its request id are
// read, and whether it asked something.
TEST(RendezvousWireTest, AnotherVersionIsReadAsFarAsItsRequest) {
  // The same Refusal is reused across decodes. The later expectations that ours and asks are false
  // therefore show that each Decode sets them afresh.
  Refusal refusal;
  EXPECT_FALSE(Decode(Patched(Kind::Lookup, 4, std::string("\x07\x00", 2)), refusal));
  EXPECT_TRUE(refusal.ours);
  EXPECT_EQ(refusal.version, 7);
  EXPECT_TRUE(refusal.asks);
  EXPECT_EQ(refusal.request, 0x01020304U);
  // An Error is an answer, so a version mismatch there leaves asks false.
  EXPECT_FALSE(Decode(Patched(Kind::Error, 4, std::string("\x07\x00", 2)), refusal));
  EXPECT_TRUE(refusal.ours);
  EXPECT_FALSE(refusal.asks) << "an answer of another version is no question";
  EXPECT_FALSE(Decode(std::string(1200, 'x'), refusal));
  EXPECT_FALSE(refusal.ours);
  EXPECT_FALSE(refusal.asks);
}

TEST(RendezvousWireTest, TheCodeAlphabetHasNoLookAlikes) {
  const std::string alphabet = kCodeAlphabet;
  EXPECT_EQ(alphabet.size(), 31U);
  EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), alphabet.size());
  for (char c : std::string("0O1IL")) EXPECT_EQ(alphabet.find(c), std::string::npos) << c;
  for (char c : alphabet) EXPECT_TRUE((c >= '2' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;
}

// When code is null the typed text must be refused with why; otherwise why is ignored and the
// canonical code is compared.
struct TypedCode {
  const char* name;
  const char* typed;
  const char* code;  // null: refused
  const char* why;
};

class RendezvousCodeTest : public testing::TestWithParam<TypedCode> {};

TEST_P(RendezvousCodeTest, IsReadAsAPersonMeantIt) {
  std::string why;
  const std::optional<Code> code = ReadCode(GetParam().typed, why);
  if (GetParam().code == nullptr) {
    EXPECT_FALSE(code.has_value());
    EXPECT_EQ(why, GetParam().why);
  } else {
    ASSERT_TRUE(code.has_value()) << why;
    EXPECT_EQ(CodeText(*code), GetParam().code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousCodeTest,
    testing::Values(
        TypedCode{"AsShown", "K7M2QP", "K7M2QP", ""},
        TypedCode{"LowerCase", "k7m2qp", "K7M2QP", ""},
        TypedCode{"InTwoHalves", " k7m-2QP ", "K7M2QP", ""},
        TypedCode{"WithSpaces", "K 7 M 2 Q P", "K7M2QP", ""},
        TypedCode{"Short", "K7M2Q", nullptr, "a code has 6 characters"},
        TypedCode{"Long", "K7M2QPX", nullptr, "a code has 6 characters"},
        TypedCode{"Empty", "", nullptr, "a code has 6 characters"},
        TypedCode{"AZero", "K0M2QP", nullptr, "a code has no 0, O, 1, I or L"},
        TypedCode{"AnO", "KOM2QP", nullptr, "a code has no 0, O, 1, I or L"},
        TypedCode{"AnL", "K7l2QP", nullptr, "a code has no 0, O, 1, I or L"},
        TypedCode{"APunctuationMark", "K7M2Q!", nullptr, "a code has only letters and digits"},
        TypedCode{"AnAddress", "192.168.1.20", nullptr, "a code has no 0, O, 1, I or L"},
        TypedCode{"UnicodeLetters", "K7M2Q\xC3\x89", nullptr,
                  "a code has only letters and digits"}),
    testing_support::CaseName());

TEST(RendezvousWireTest, AddressesReadAsPeopleWriteThem) {
  // IPv6 is printed in brackets, in lower-case hex without leading zeros, and the longest run of
  // zero groups becomes "::". On a tie the first run wins: fe80,0,0,0,abcd,0,0,0 prints as
  // fe80::abcd:0:0:0. In 2001:db8:0:1::1 the lone zero group stays as 0.
  const struct {
    Address address;
    const char* text;
  } cases[] = {
      {Ip4(203, 0, 113, 7, 6667), "203.0.113.7:6667"},
      {Ip4(0, 0, 0, 0, 1), "0.0.0.0:1"},
      {Ip6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 6668),
       "[2001:db8::1]:6668"},
      {Ip6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 80), "[::1]:80"},
      {Ip6({}, 80), "[::]:80"},
      {Ip6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 1), "[2001:db8:0:1::1]:1"},
      {Ip6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 1),
       "[2001:db8::1:0:0:1]:1"},
      {Ip6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0xab, 0xcd, 0, 0, 0, 0, 0, 0}, 1),
       "[fe80::abcd:0:0:0]:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressText(c.address), c.text);
}

TEST(RendezvousWireTest, DescriptionsAreCutIntoFullPiecesAndTheRest) {
  // The sizes straddle the piece boundary. For example, kPieceBytes + 1 cuts into (kPieceBytes + 1
  // + kPieceBytes - 1) / kPieceBytes = 2 pieces.
  for (size_t size : {size_t{1}, kPieceBytes - 1, kPieceBytes, kPieceBytes + 1, kMaxDescription}) {
    SCOPED_TRACE(size);
    std::string text(size, 'a');
    // The letters cycle a to z, so joining pieces in the wrong order or with text lost would not
    // match.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::vector<Piece> pieces = CutDescription(text);
    ASSERT_EQ(pieces.size(), (size + kPieceBytes - 1) / kPieceBytes);
    std::string joined;
    for (const Piece& p : pieces) {
      EXPECT_EQ(p.count, pieces.size());
      joined += p.text;
      // Each piece travels as a well-formed datagram.
      Datagram d = Of(Kind::Answered);
      // Answered carries an address, so one with a nonzero port is set, since port 0 is refused.
      d.seen = Ip4(1, 2, 3, 4, 5);
      d.piece = p;
      Refusal refusal;
      EXPECT_TRUE(Decode(Encode(d), refusal).has_value()) << refusal.why;
    }
    EXPECT_EQ(joined, text);
  }
  // An empty description and one over kMaxDescription both cut into no pieces.
  EXPECT_TRUE(CutDescription("").empty());
  EXPECT_TRUE(CutDescription(std::string(kMaxDescription + 1, 'a')).empty());
}

}  // namespace
}  // namespace veltrach::rendezvous
