// The rendezvous service's logic on a virtual clock: codes (their alphabet, their uniqueness,
// how long they live), introductions, TURN credentials in coturn's scheme, the rate limits that
// keep codes from being guessed, and its memory, which stays within its caps whatever arrives.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "net/rendezvous_wire.h"
#include "rendezvous/credentials.h"
#include "rendezvous/service.h"
#include "support/case_name.h"
#include "support/rendezvous_lab.h"

namespace veltrach::rendezvous {
namespace {

using testing_support::LabConfig;
using testing_support::PrintTo;  // cases print as their names
using testing_support::RendezvousLab;
using testing_support::V4;

std::string Hex(const Sha1Digest& d) {
  std::string out;
  char two[3];
  for (uint8_t b : d) {
    std::snprintf(two, sizeof(two), "%02x", b);
    out += two;
  }
  return out;
}

// Known answers from RFC 2202, and a coturn password worked out by `openssl dgst -sha1 -hmac`.
TEST(RendezvousCredentialsTest, HmacSha1AndThePasswordsAgreeWithKnownAnswers) {
  EXPECT_EQ(Hex(HmacSha1(std::string(20, '\x0b'), "Hi There")),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(Hex(HmacSha1("Jefe", "what do ya want for nothing?")),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(Hex(HmacSha1(std::string(20, '\xaa'), std::string(50, '\xdd'))),
            "125d7342b9ac11cd91a39af48aa17b4f63f175d3");
  EXPECT_EQ(Hex(HmacSha1(std::string(80, '\xaa'),
                         "Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  EXPECT_EQ(TurnPassword("lab secret", "1800000600:vt00000000"), "J9L6IoCYSH4wpXOj3yrMWL1G6SE=");
  const TurnCredentials c = MakeTurnCredentials("lab secret", 1800000600, "vt00000000");
  EXPECT_EQ(c.username, "1800000600:vt00000000");
  EXPECT_EQ(c.password, "J9L6IoCYSH4wpXOj3yrMWL1G6SE=");
  const uint8_t bytes[] = {'M', 'a', 'n', 'y'};
  EXPECT_EQ(Base64(bytes, 1), "TQ==");
  EXPECT_EQ(Base64(bytes, 2), "TWE=");
  EXPECT_EQ(Base64(bytes, 3), "TWFu");
  EXPECT_EQ(Base64(bytes, 4), "TWFueQ==");
}

Datagram Request(Kind kind, uint32_t id = 1) {
  Datagram d;
  d.kind = kind;
  d.request = id;
  return d;
}

std::optional<Datagram> Read(const std::string& bytes) {
  Refusal refusal;
  return Decode(bytes, refusal);
}

// One answer to one request, or nothing.
std::optional<Datagram> Ask(RendezvousLab& lab, const Address& from, const Datagram& request) {
  const std::vector<std::string> back = lab.Send(from, Encode(request));
  if (back.size() != 1) return std::nullopt;
  return Read(back[0]);
}

Datagram Register(RendezvousLab& lab, const Address& from, uint64_t nonce) {
  Datagram r = Request(Kind::Register);
  r.nonce = nonce;
  const auto answer = Ask(lab, from, r);
  EXPECT_TRUE(answer && answer->kind == Kind::Hosting);
  return answer.value_or(Datagram{});
}

std::optional<Datagram> Lookup(RendezvousLab& lab, const Address& from, const Code& code) {
  Datagram r = Request(Kind::Lookup);
  r.code = code;
  return Ask(lab, from, r);
}

bool Refresh(RendezvousLab& lab, const Address& from, const Datagram& hosting) {
  Datagram r = Request(Kind::Refresh);
  r.code = hosting.code;
  r.token = hosting.token;
  const auto answer = Ask(lab, from, r);
  return answer && answer->kind == Kind::Hosting;
}

bool Known(RendezvousLab& lab, const Code& code) {
  // From an address of its own each time, so that the rate limits do not come into it.
  static uint8_t n = 0;
  const auto a = Lookup(lab, V4(192, 0, 2, ++n, 1000), code);
  return a && a->kind == Kind::Found;
}

const Address kHost = V4(203, 0, 113, 7, 40000);
const Address kJoiner = V4(198, 51, 100, 4, 5000);

TEST(RendezvousServiceTest, ACodeIsSixLettersOfTheAlphabetAndTheAnswerSaysHowToKeepIt) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  for (char c : h.code) EXPECT_TRUE(IsCodeLetter(c)) << c;
  EXPECT_NE(h.token, 0U);
  EXPECT_EQ(h.seen, kHost);
  EXPECT_EQ(h.refresh_ms, 2000U);
  EXPECT_EQ(h.expires_ms, 30000U);
  EXPECT_EQ(h.ice.servers, LabConfig().servers);
  // coturn's scheme: "<expiry>:<label>", the password keyed with the shared secret.
  const std::string expiry = std::to_string(lab.Now().unix_seconds + 600);
  EXPECT_EQ(h.ice.username.substr(0, expiry.size() + 1), expiry + ":");
  EXPECT_EQ(h.ice.password, TurnPassword("lab secret", h.ice.username));
  EXPECT_TRUE(Known(lab, h.code));
  // Without a TURN server, no credentials.
  Config stun_only = LabConfig();
  stun_only.servers.resize(1);
  RendezvousLab plain(stun_only);
  const Datagram p = Register(plain, kHost, 1);
  EXPECT_TRUE(p.ice.username.empty());
  EXPECT_TRUE(p.ice.password.empty());
}

TEST(RendezvousServiceTest, ARegistrationResentGetsTheSameCodeAndAnotherGetsAnother) {
  RendezvousLab lab;
  const Datagram first = Register(lab, kHost, 1);
  const Datagram again = Register(lab, kHost, 1);
  EXPECT_EQ(again.code, first.code);
  EXPECT_EQ(again.token, first.token);
  const Datagram other = Register(lab, kHost, 2);
  EXPECT_NE(other.code, first.code);
  // The same nonce from another address is another host.
  const Datagram elsewhere = Register(lab, V4(203, 0, 113, 8, 40000), 1);
  EXPECT_NE(elsewhere.code, first.code);
  EXPECT_EQ(lab.service().hosts(), 3U);
}

// With randomness that keeps drawing the same few codes, no two live hosts ever share one, and
// when every try is taken the service says it is full rather than give a code twice.
TEST(RendezvousServiceTest, NoTwoLiveHostsEverShareACode) {
  uint64_t draws = 0;
  Service service(LabConfig(), [&draws](uint8_t* bytes, size_t size) {
    // 32 bytes of key first, then codes from a pool of three.
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(draws < 32 ? draws : (draws / 16) % 3);
    draws += size;
  });
  std::set<std::string> codes;
  int full = 0;
  for (uint8_t i = 0; i < 10; ++i) {
    Datagram r = Request(Kind::Register);
    r.nonce = i;
    service.Receive(V4(10, 0, i, 1, 1000), Encode(r), {1000, testing_support::kLabUnixStart});
    for (const auto& out : service.TakeOutgoing()) {
      const auto d = Read(out.bytes);
      ASSERT_TRUE(d);
      if (d->kind == Kind::Hosting) {
        EXPECT_TRUE(codes.insert(CodeText(d->code)).second) << CodeText(d->code);
      } else {
        EXPECT_EQ(d->error, ErrorKind::Full);
        ++full;
      }
    }
  }
  EXPECT_EQ(codes.size(), service.hosts());
  EXPECT_LE(codes.size(), 3U);
  EXPECT_EQ(full, static_cast<int>(10 - codes.size()));
}

TEST(RendezvousServiceTest, ACodeLivesWhileRefreshedAndIsGoneWithin30SecondsAfter) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  // Refreshed every 5 s for two minutes: there all along.
  for (int i = 0; i < 24; ++i) {
    lab.Run(5000);
    ASSERT_TRUE(Refresh(lab, kHost, h)) << i;
    ASSERT_TRUE(Known(lab, h.code)) << i;
  }
  lab.Run(29000);
  EXPECT_TRUE(Known(lab, h.code)) << "gone before its time";
  lab.Run(1000);
  EXPECT_FALSE(Known(lab, h.code)) << "still there 30 s after its last refresh";
  EXPECT_FALSE(Refresh(lab, kHost, h));
  EXPECT_EQ(lab.service().hosts(), 0U);
  EXPECT_EQ(lab.service().stats().expired, 1U);
}

TEST(RendezvousServiceTest, OnlyTheHostWithItsTokenRefreshesAnswersOrLetsItsCodeGo) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  Datagram forged = h;
  forged.token ^= 1;
  Datagram refresh = Request(Kind::Refresh);
  refresh.code = h.code;
  refresh.token = forged.token;
  const auto refused = Ask(lab, V4(198, 51, 100, 66, 1), refresh);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, Kind::Error);
  EXPECT_EQ(refused->error, ErrorKind::NotYours);
  Datagram leave = Request(Kind::Leave);
  leave.code = h.code;
  leave.token = forged.token;
  EXPECT_TRUE(lab.Send(V4(198, 51, 100, 66, 1), Encode(leave)).empty());
  EXPECT_TRUE(Known(lab, h.code));
  leave.token = h.token;
  lab.Send(kHost, Encode(leave));
  EXPECT_FALSE(Known(lab, h.code)) << "a code its host let go is still there";
}

// A host and a joiner through the service: the joiner's description reaches the host with the
// joiner's address, the host's answer reaches the joiner with the host's, in one piece or two.
TEST(RendezvousServiceTest, AnIntroductionCarriesBothDescriptionsAndAddresses) {
  for (size_t size : {size_t{300}, kPieceBytes + 1, kMaxDescription}) {
    SCOPED_TRACE(size);
    RendezvousLab lab;
    const size_t host = lab.Add(kHost, 1);
    const size_t joiner = lab.Add(kJoiner, 2);
    lab.client(host).Host(lab.now_micros());
    ASSERT_TRUE(lab.RunUntil([&] { return lab.client(host).code().has_value(); }, 2000));
    const std::string offer(size, 'o'), answer(size, 'a');
    ASSERT_TRUE(lab.client(joiner).Join(CodeText(*lab.client(host).code()), lab.now_micros()));
    ASSERT_TRUE(lab.RunUntil(
        [&] { return lab.client(joiner).state() == Client::State::Describing; }, 2000));
    EXPECT_EQ(lab.client(joiner).ice().servers, LabConfig().servers);
    EXPECT_EQ(lab.client(joiner).seen(), kJoiner);
    ASSERT_TRUE(lab.client(joiner).Offer(offer, lab.now_micros()));
    std::vector<Client::Introduction> intros;
    ASSERT_TRUE(lab.RunUntil(
        [&] {
          for (auto& i : lab.client(host).TakeIntroductions()) intros.push_back(i);
          return !intros.empty();
        },
        2000));
    ASSERT_EQ(intros.size(), 1U);
    EXPECT_EQ(intros[0].description, offer);
    EXPECT_EQ(intros[0].joiner, kJoiner);
    ASSERT_TRUE(lab.client(host).AnswerIntroduction(intros[0].id, answer, lab.now_micros()));
    ASSERT_TRUE(
        lab.RunUntil([&] { return lab.client(joiner).state() == Client::State::Answered; }, 2000));
    EXPECT_EQ(lab.client(joiner).host_description(), answer);
    EXPECT_EQ(lab.client(joiner).host_address(), kHost);
    EXPECT_EQ(lab.service().stats().introductions, 1U);
    EXPECT_EQ(lab.service().stats().answers, 1U);
    EXPECT_EQ(lab.oversized_answers(), 0U);
    lab.Run(1000);
    EXPECT_TRUE(lab.client(host).TakeIntroductions().empty())
        << "an introduction handed over twice";
  }
}

// The introduction goes to the host until it says it has it, and to where the host was last
// heard from, so that a host whose router gave it another port still gets it.
TEST(RendezvousServiceTest, AnIntroductionFollowsItsHostUntilItSaysItHasIt) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  const auto found = Lookup(lab, kJoiner, h.code);
  ASSERT_TRUE(found && found->kind == Kind::Found);
  Datagram offer = Request(Kind::Offer, 5);
  offer.code = h.code;
  offer.ticket = found->ticket;
  offer.piece = {0, 1, "a joiner's description"};
  lab.service().Receive(kJoiner, Encode(offer), lab.Now());
  auto intro_to = [&](const Address& to) {
    int n = 0;
    for (const auto& out : lab.service().TakeOutgoing()) {
      const auto d = Read(out.bytes);
      if (d && d->kind == Kind::Introduce && out.to == to) {
        EXPECT_EQ(d->piece.text, "a joiner's description");
        EXPECT_EQ(d->seen, kJoiner);
        ++n;
      }
    }
    return n;
  };
  EXPECT_EQ(intro_to(kHost), 1);
  lab.service().Tick({lab.now_ms() + 100, 0});
  EXPECT_EQ(intro_to(kHost), 0) << "sent again before half a second";
  lab.service().Tick({lab.now_ms() + 600, 0});
  EXPECT_EQ(intro_to(kHost), 1);
  // The host refreshes from another port: the introduction goes there.
  const Address moved = V4(203, 0, 113, 7, 40001);
  ASSERT_TRUE(Refresh(lab, moved, h));
  lab.service().Tick({lab.now_ms() + 1200, 0});
  EXPECT_EQ(intro_to(moved), 1);
  Datagram accept = Request(Kind::Accept);
  accept.code = h.code;
  accept.token = h.token;
  accept.intro = 1;
  lab.service().Receive(moved, Encode(accept), lab.Now());
  for (uint64_t t = 1800; t < 20000; t += 600) {
    lab.service().Tick({lab.now_ms() + t, 0});
    ASSERT_EQ(intro_to(moved), 0) << "sent again after the host said it had it";
  }
}

TEST(RendezvousServiceTest, ATicketHoldsForItsCodeOnlyAndNotForLong) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  const Datagram other = Register(lab, kHost, 2);
  const auto found = Lookup(lab, kJoiner, h.code);
  ASSERT_TRUE(found);
  Datagram offer = Request(Kind::Offer);
  offer.ticket = found->ticket;
  offer.piece = {0, 1, "text"};
  offer.code = other.code;
  auto answer = Ask(lab, kJoiner, offer);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, ErrorKind::Expired) << "a ticket for one code taken for another";
  offer.code = h.code;
  offer.ticket.mac ^= 1;
  answer = Ask(lab, kJoiner, offer);
  EXPECT_EQ(answer->error, ErrorKind::Expired) << "a forged ticket taken";
  offer.ticket = found->ticket;
  lab.Run(25000);
  Refresh(lab, kHost, h);
  lab.Run(6000);
  Refresh(lab, kHost, h);
  answer = Ask(lab, kJoiner, offer);
  EXPECT_EQ(answer->error, ErrorKind::Expired) << "a ticket taken after 31 s";
}

TEST(RendezvousServiceTest, APieceDifferentFromTheOneGivenBeforeIsRefused) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  const auto found = Lookup(lab, kJoiner, h.code);
  Datagram offer = Request(Kind::Offer);
  offer.code = h.code;
  offer.ticket = found->ticket;
  offer.piece = {0, 1, "first"};
  EXPECT_EQ(Ask(lab, kJoiner, offer)->kind, Kind::Taken);
  EXPECT_EQ(Ask(lab, kJoiner, offer)->kind, Kind::Taken) << "the same piece resent";
  offer.piece.text = "second";
  const auto refused = Ask(lab, kJoiner, offer);
  EXPECT_EQ(refused->error, ErrorKind::Differs);
  offer.piece = {1, 2, "x"};
  EXPECT_EQ(Ask(lab, kJoiner, offer)->error, ErrorKind::Differs) << "another count of pieces";
}

// Look-ups are limited before any code is looked at, by address, by network and in all: 10,000
// guesses from one address, or from a thousand addresses, find almost nothing, and a refused
// look-up of a real code is refused like any other.
struct Guessing {
  const char* name;
  std::function<Address(int guess)> from;
  int guesses;
  int right_at;  // the guess that is the right code: one the limits refuse
  uint64_t ms_between;
  uint64_t most_looked_at;  // look-ups that reached the table of codes
};

class RendezvousGuessingTest : public testing::TestWithParam<Guessing> {};

TEST_P(RendezvousGuessingTest, GetsAlmostNowhere) {
  const Guessing& g = GetParam();
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  uint32_t rng = 12345;
  int found = 0;
  for (int i = 0; i < g.guesses; ++i) {
    Code guess{};
    for (char& c : guess) {
      rng = rng * 1103515245 + 12345;
      c = kCodeAlphabet[(rng >> 16) % kCodeLetters];
    }
    if (i == g.right_at) guess = h.code;
    const auto answer = Lookup(lab, g.from(i), guess);
    if (answer && answer->kind == Kind::Found) ++found;
    if (g.ms_between > 0) {
      lab.Run(g.ms_between);
      if (i % 100 == 0) Refresh(lab, kHost, h);
    }
  }
  const ServiceStats& s = lab.service().stats();
  EXPECT_LE(s.found + s.not_found, g.most_looked_at);
  EXPECT_EQ(found, 0) << "the real code was found by guessing";
  EXPECT_GE(s.slowed, static_cast<uint64_t>(g.guesses) - g.most_looked_at);
  // Somebody else, who has the code, still finds it, once the look-ups of everywhere have come
  // back (10 a second).
  lab.Run(1000);
  Refresh(lab, kHost, h);
  const auto answer = Lookup(lab, V4(100, 64, 0, 1, 1), h.code);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Kind::Found);
  EXPECT_EQ(lab.oversized_answers(), 0U);
  // The log says so once a minute at most per address, not once a guess.
  EXPECT_LT(lab.log().size(), 200U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousGuessingTest,
    testing::Values(
        // All at once: the burst of six, nothing after.
        Guessing{"TenThousandFromOneAddress", [](int) { return V4(198, 51, 100, 9, 5000); }, 10000,
                 5000, 0, 6},
        // One every 10 ms for 100 s: six and one every ten seconds.
        Guessing{"TenThousandFromOneAddressOver100Seconds",
                 [](int) { return V4(198, 51, 100, 9, 5000); }, 10000, 7, 10, 6 + 100 / 10 + 1},
        // Every port of one address is the same address.
        Guessing{"TenThousandFromEveryPort",
                 [](int i) { return V4(198, 51, 100, 9, static_cast<uint16_t>(1 + i)); }, 10000,
                 5000, 0, 6},
        // The 250 addresses of one /24 network share its 30.
        Guessing{"TenThousandFromTheAddressesOfOneNetwork",
                 [](int i) { return V4(198, 51, 100, static_cast<uint8_t>(i % 250), 5000); }, 10000,
                 5000, 0, 30},
        // Addresses of a hundred networks: each network's 30, then the 100 of everywhere.
        Guessing{"TenThousandFromAHundredNetworks",
                 [](int i) {
                   return V4(10, static_cast<uint8_t>(i % 100), 0,
                             static_cast<uint8_t>(i / 100 % 250), 5000);
                 },
                 10000, 5000, 0, 100}),
    testing_support::CaseName());

// Hostile traffic of every kind the service meets, after which it still answers a host and a
// joiner and its tables are within their caps.
struct Flood {
  const char* name;
  std::function<void(RendezvousLab& lab)> send;
};

class RendezvousFloodTest : public testing::TestWithParam<Flood> {};

Limits SmallLimits() {
  Limits l;
  l.hosts = 200;
  l.introductions = 100;
  l.addresses = 500;
  l.networks = 100;
  return l;
}

TEST_P(RendezvousFloodTest, LeavesTheServiceAnsweringTheOthersWithinItsMemory) {
  Config config = LabConfig();
  config.limits = SmallLimits();
  RendezvousLab lab(config);
  const uint64_t began = lab.now_ms();
  GetParam().send(lab);
  Service& s = lab.service();
  EXPECT_LE(s.hosts(), config.limits.hosts);
  EXPECT_LE(s.introductions(), config.limits.introductions);
  EXPECT_LE(s.addresses(), config.limits.addresses);
  EXPECT_LE(s.networks(), config.limits.networks);
  EXPECT_LE(s.BytesHeld(), Service::MostBytes(config.limits));
  EXPECT_EQ(lab.oversized_answers(), 0U);
  // At most 100 lines of events a minute, and the minute's sums.
  const uint64_t minutes = (lab.now_ms() - began) / 60000 + 1;
  EXPECT_LE(lab.log().size(), minutes * 102) << "the log grows with the flood";

  // A host and a joiner from elsewhere get through, once the look-ups of everywhere, which a
  // flood from many networks spends, have come back (10 a second).
  lab.Run(2000);
  const size_t host = lab.Add(V4(100, 64, 1, 1, 6667), 11);
  const size_t joiner = lab.Add(V4(100, 65, 2, 2, 6667), 12);
  lab.client(host).Host(lab.now_micros());
  ASSERT_TRUE(lab.RunUntil([&] { return lab.client(host).code().has_value(); }, 2000));
  lab.client(joiner).Join(CodeText(*lab.client(host).code()), lab.now_micros());
  ASSERT_TRUE(
      lab.RunUntil([&] { return lab.client(joiner).state() == Client::State::Describing; }, 2000))
      << lab.client(joiner).FailureText();
  lab.client(joiner).Offer("joiner", lab.now_micros());
  std::vector<Client::Introduction> intros;
  ASSERT_TRUE(lab.RunUntil(
      [&] {
        for (auto& i : lab.client(host).TakeIntroductions()) intros.push_back(i);
        return !intros.empty();
      },
      3000));
  lab.client(host).AnswerIntroduction(intros[0].id, "host", lab.now_micros());
  ASSERT_TRUE(
      lab.RunUntil([&] { return lab.client(joiner).state() == Client::State::Answered; }, 3000))
      << lab.client(joiner).FailureText();
}

Datagram Valid(Kind kind) {
  Datagram d = Request(kind);
  d.code = {'K', '7', 'M', '2', 'Q', 'P'};
  d.piece = {0, 1, "x"};
  return d;
}

// Registrations from `addresses` addresses, `each` from each.
void Registrations(RendezvousLab& lab, int addresses, int each) {
  for (int a = 0; a < addresses; ++a) {
    for (int i = 0; i < each; ++i) {
      Datagram r = Request(Kind::Register);
      r.nonce = static_cast<uint64_t>(i);
      lab.Send(V4(172, 16, static_cast<uint8_t>(a / 250), static_cast<uint8_t>(a % 250), 999),
               Encode(r));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousFloodTest,
    testing::Values(
        Flood{"Garbage",
              [](RendezvousLab& lab) {
                std::string bytes(1200, '\0');
                for (int i = 0; i < 5000; ++i) {
                  for (size_t k = 0; k < bytes.size(); ++k) {
                    bytes[k] = static_cast<char>((i * 131 + static_cast<int>(k) * 7) & 0xFF);
                  }
                  lab.Send(V4(198, 51, 100, 7, 1), bytes.substr(0, static_cast<size_t>(i) % 1201));
                }
              }},
        Flood{"CutShort",
              [](RendezvousLab& lab) {
                for (Kind k : {Kind::Register, Kind::Refresh, Kind::Lookup, Kind::Offer, Kind::Poll,
                               Kind::Accept, Kind::Answer, Kind::Leave}) {
                  const std::string bytes = Encode(Valid(k));
                  for (size_t n = 0; n < bytes.size(); n += 7) {
                    lab.Send(V4(198, 51, 100, 7, 1), bytes.substr(0, n));
                  }
                }
              }},
        Flood{"Oversized",
              [](RendezvousLab& lab) {
                for (size_t n : {size_t{1201}, size_t{1500}, size_t{9000}, size_t{65507}}) {
                  lab.Send(V4(198, 51, 100, 7, 1),
                           Encode(Valid(Kind::Lookup)) + std::string(n - 1200, '\0'));
                }
              }},
        Flood{"WrongMagicAndVersions",
              [](RendezvousLab& lab) {
                for (int v = 0; v < 2000; ++v) {
                  std::string bytes = Encode(Valid(Kind::Lookup));
                  bytes[v % 2 == 0 ? 0 : 4] = static_cast<char>(v);
                  bytes[5] = static_cast<char>(v >> 8);
                  lab.Send(V4(198, 51, 100, static_cast<uint8_t>(v % 200), 1), bytes);
                }
              }},
        Flood{"AnswersSentToTheService",
              [](RendezvousLab& lab) {
                for (Kind k : {Kind::Hosting, Kind::Found, Kind::Taken, Kind::Waiting,
                               Kind::Answered, Kind::Introduce, Kind::Error}) {
                  Datagram d = Valid(k);
                  d.seen.port = 1;
                  d.refresh_ms = 1;
                  d.expires_ms = 2;
                  d.error = ErrorKind::Malformed;
                  EXPECT_TRUE(lab.Send(V4(198, 51, 100, 7, 1), Encode(d)).empty())
                      << "the service answered an answer";
                }
              }},
        Flood{"RegistrationsFromOneAddress",
              [](RendezvousLab& lab) { Registrations(lab, 1, 10000); }},
        Flood{"RegistrationsFromAThousandAddresses",
              [](RendezvousLab& lab) { Registrations(lab, 1000, 10); }},
        Flood{"RegistrationsOverTime",
              [](RendezvousLab& lab) {
                for (int round = 0; round < 20; ++round) {
                  Registrations(lab, 300, 2);
                  lab.Run(60000);
                }
              }},
        Flood{"LookupsFromTenThousandAddresses",
              [](RendezvousLab& lab) {
                for (int a = 0; a < 10000; ++a) {
                  lab.Send(
                      V4(10, static_cast<uint8_t>(a / 250 / 250),
                         static_cast<uint8_t>(a / 250 % 250), static_cast<uint8_t>(a % 250), 1),
                      Encode(Valid(Kind::Lookup)));
                }
              }},
        Flood{"IntroductionsToOneCode",
              [](RendezvousLab& lab) {
                const Datagram h = Register(lab, kHost, 1);
                for (int a = 0; a < 2000; ++a) {
                  const Address from =
                      V4(10, static_cast<uint8_t>(a / 250), static_cast<uint8_t>(a % 250), 1, 1);
                  const auto found = Lookup(lab, from, h.code);
                  if (!found || found->kind != Kind::Found) continue;
                  Datagram offer = Valid(Kind::Offer);
                  offer.code = h.code;
                  offer.ticket = found->ticket;
                  offer.piece = {0, 2, std::string(kPieceBytes, 'o')};
                  lab.Send(from, Encode(offer));
                  if (a % 100 == 0) lab.Run(1000);
                }
              }},
        Flood{"IntroductionsToManyCodes",
              [](RendezvousLab& lab) {
                for (int a = 0; a < 150; ++a) {
                  const Address host = V4(172, 17, static_cast<uint8_t>(a), 1, 1);
                  const Datagram h = Register(lab, host, 1);
                  for (int j = 0; j < 4; ++j) {
                    const Address from =
                        V4(10, static_cast<uint8_t>(a), static_cast<uint8_t>(j), 1, 1);
                    const auto found = Lookup(lab, from, h.code);
                    if (!found || found->kind != Kind::Found) continue;
                    Datagram offer = Valid(Kind::Offer);
                    offer.code = h.code;
                    offer.ticket = found->ticket;
                    offer.piece = {1, 2, std::string(kPieceBytes, 'o')};
                    lab.Send(from, Encode(offer));
                  }
                }
              }},
        Flood{"RequestsFromOneAddressAsFastAsItCan",
              [](RendezvousLab& lab) {
                const Datagram h = Register(lab, kHost, 1);
                Datagram refresh = Request(Kind::Refresh);
                refresh.code = h.code;
                refresh.token = h.token;
                int answered = 0;
                for (int i = 0; i < 10000; ++i) {
                  for (const std::string& b : lab.Send(kHost, Encode(refresh))) {
                    if (Read(b)->kind == Kind::Hosting) ++answered;
                  }
                }
                EXPECT_LE(answered, 40) << "the request rate is not limited";
              }}),
    testing_support::CaseName());

// The tables are capped and the entry untouched longest goes first: a host that keeps refreshing
// outlives a crowd that registered and went quiet.
TEST(RendezvousServiceTest, WhenTheHostsAreTooManyTheQuietestGoesFirst) {
  Config config = LabConfig();
  config.limits.hosts = 50;
  RendezvousLab lab(config);
  const Datagram mine = Register(lab, kHost, 1);
  for (int i = 0; i < 200; ++i) {
    Datagram r = Request(Kind::Register);
    r.nonce = 1;
    lab.Send(V4(172, 16, static_cast<uint8_t>(i), 1, 1), Encode(r));
    if (i % 10 == 0) {
      lab.Run(100);
      ASSERT_TRUE(Refresh(lab, kHost, mine)) << i;
    }
  }
  EXPECT_EQ(lab.service().hosts(), 50U);
  EXPECT_TRUE(Known(lab, mine.code));
  EXPECT_GT(lab.service().stats().hosts_let_go, 140U);
}

TEST(RendezvousServiceTest, ACodeHasAtMostItsShareOfIntroductionsTheOldestLetGo) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  std::vector<Ticket> tickets;
  for (uint8_t j = 0; j < 12; ++j) {
    const Address from = V4(10, j, 0, 1, 1);
    const auto found = Lookup(lab, from, h.code);
    ASSERT_EQ(found->kind, Kind::Found);
    Datagram offer = Valid(Kind::Offer);
    offer.code = h.code;
    offer.ticket = found->ticket;
    ASSERT_EQ(Ask(lab, from, offer)->kind, Kind::Taken);
    tickets.push_back(found->ticket);
  }
  EXPECT_EQ(lab.service().introductions(), 8U);
  // The first four were let go; the last eight wait for the host.
  for (uint8_t j = 0; j < 12; ++j) {
    Datagram poll = Request(Kind::Poll);
    poll.code = h.code;
    poll.ticket = tickets[j];
    const auto a = Ask(lab, V4(10, j, 0, 1, 1), poll);
    EXPECT_EQ(a->kind, j < 4 ? Kind::Error : Kind::Waiting) << int{j};
  }
}

// A datagram of another version hears which version the service speaks, if it was long enough
// to be answered by as much; a stranger's hears nothing.
TEST(RendezvousServiceTest, AnotherVersionIsToldTheServicesWithoutAmplifying) {
  RendezvousLab lab;
  std::string newer = Encode(Valid(Kind::Lookup));
  newer[4] = 2;
  auto back = lab.Send(kJoiner, newer);
  ASSERT_EQ(back.size(), 1U);
  const auto told = Read(back[0]);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->error, ErrorKind::Version);
  EXPECT_EQ(told->detail, kRendezvousVersion);
  EXPECT_EQ(told->request, 1U);
  EXPECT_TRUE(lab.Send(kJoiner, newer.substr(0, 11)).empty()) << "answered with more than it had";
  EXPECT_TRUE(lab.Send(kJoiner, std::string(1200, 'x')).empty());
  // A request of this version that is not well formed is told so.
  std::string broken = Encode(Valid(Kind::Lookup));
  broken[11] = 'O';
  back = lab.Send(kJoiner, broken);
  ASSERT_EQ(back.size(), 1U);
  EXPECT_EQ(Read(back[0])->error, ErrorKind::Malformed);
  EXPECT_EQ(lab.oversized_answers(), 0U);
}

TEST(RendezvousServiceTest, TheLogHasALinePerEventAndSumsUpRefusals) {
  RendezvousLab lab;
  const Datagram h = Register(lab, kHost, 1);
  for (int i = 0; i < 1000; ++i) lab.Send(kJoiner, std::string(100, 'x'));
  lab.Run(61000);
  const std::string code = CodeText(h.code);
  const std::vector<std::string> expected = {
      "code " + code + " registered by 203.0.113.7:40000",
      "refused in the last minute: 1000 (not a rendezvous datagram: 1000)",
      "code " + code + " expired"};
  EXPECT_EQ(lab.log(), expected);
}

}  // namespace
}  // namespace veltrach::rendezvous
