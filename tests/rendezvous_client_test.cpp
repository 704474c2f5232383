// The game's side of the rendezvous service, host and joiner, on a virtual clock: a join gets
// through datagrams lost both ways; one that cannot says which step failed, within 10 s; a
// host keeps its code through loss and gets another when the service has forgotten it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/rendezvous_client.h"
#include "support/case_name.h"
#include "support/rendezvous_lab.h"

namespace veltrach::rendezvous {
namespace {

using testing_support::PrintTo;  // cases print as their names
using testing_support::RendezvousLab;
using testing_support::V4;

const Address kHost = V4(203, 0, 113, 7, 40000);
const Address kJoiner = V4(198, 51, 100, 4, 5000);

// A lab with a host that has its code, and a joiner.
struct Pair {
  RendezvousLab lab;
  size_t host, joiner;
  Pair() : host(lab.Add(kHost, 1)), joiner(lab.Add(kJoiner, 2)) {
    lab.client(host).Host(lab.now_micros());
    EXPECT_TRUE(lab.RunUntil([&] { return lab.client(host).code().has_value(); }, 2000));
  }
  Client& H() { return lab.client(host); }
  Client& J() { return lab.client(joiner); }
  std::string Code() { return CodeText(*H().code()); }
  // The host answers every introduction with `answer`, as its ICE agent would.
  void HostAnswers(const std::string& answer) {
    for (const auto& intro : H().TakeIntroductions()) {
      H().AnswerIntroduction(intro.id, answer, lab.now_micros());
    }
  }
};

struct Loss {
  const char* name;
  std::function<bool(uint64_t)> host_out, host_in, joiner_out, joiner_in;
};

class RendezvousLossTest : public testing::TestWithParam<Loss> {};

TEST_P(RendezvousLossTest, AJoinGetsThroughWithin10Seconds) {
  Pair p;
  const Loss& loss = GetParam();
  p.lab.machine(p.host).lose_out = loss.host_out;
  p.lab.machine(p.host).lose_in = loss.host_in;
  p.lab.machine(p.joiner).lose_out = loss.joiner_out;
  p.lab.machine(p.joiner).lose_in = loss.joiner_in;
  const std::string offer(1500, 'j'), answer(1200, 'h');
  const uint64_t began = p.lab.now_ms();
  ASSERT_TRUE(p.J().Join(p.Code(), p.lab.now_micros()));
  const bool answered = p.lab.RunUntil(
      [&] {
        if (p.J().state() == Client::State::Describing) p.J().Offer(offer, p.lab.now_micros());
        p.HostAnswers(answer);
        return p.J().state() == Client::State::Answered || p.J().state() == Client::State::Failed;
      },
      15000);
  ASSERT_TRUE(answered);
  ASSERT_EQ(p.J().state(), Client::State::Answered) << p.J().FailureText();
  EXPECT_LT(p.lab.now_ms() - began, 10000U);
  EXPECT_EQ(p.J().host_description(), answer);
  EXPECT_EQ(p.J().host_address(), kHost);
  EXPECT_EQ(p.lab.service().stats().introductions, 1U);
}

bool Never(uint64_t) {
  return false;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousLossTest,
    testing::Values(
        Loss{"NoLoss", Never, Never, Never, Never},
        Loss{"EveryOtherFromTheJoiner", Never, Never, [](uint64_t n) { return n % 2 == 0; }, Never},
        Loss{"EveryOtherToTheJoiner", Never, Never, Never, [](uint64_t n) { return n % 2 == 0; }},
        Loss{"EveryOtherToTheHost", Never, [](uint64_t n) { return n % 2 == 0; }, Never, Never},
        Loss{"TwoInThreeFromTheHost", [](uint64_t n) { return n % 3 != 2; }, Never, Never, Never},
        Loss{"TheFirstThreeEachWay", [](uint64_t n) { return n < 3; },
             [](uint64_t n) { return n < 3; }, [](uint64_t n) { return n < 3; },
             [](uint64_t n) { return n < 3; }},
        Loss{"EveryThirdEverywhere", [](uint64_t n) { return n % 3 == 1; },
             [](uint64_t n) { return n % 3 == 1; }, [](uint64_t n) { return n % 3 == 1; },
             [](uint64_t n) { return n % 3 == 1; }}),
    testing_support::CaseName());

struct Failing {
  const char* name;
  // Starts the join, setting up whatever goes wrong.
  std::function<void(Pair& p)> set_up;
  bool host_answers;  // as its ICE agent would, every introduction it gets
  Failure failure;
  const char* text;  // with "@" for the code
};

class RendezvousFailureTest : public testing::TestWithParam<Failing> {};

TEST_P(RendezvousFailureTest, SaysWhichStepFailedWithin10Seconds) {
  const Failing& f = GetParam();
  Pair p;
  const uint64_t began = p.lab.now_ms();
  f.set_up(p);
  p.lab.RunUntil(
      [&] {
        if (f.host_answers) p.HostAnswers("host");
        return p.J().state() == Client::State::Failed;
      },
      12000);
  ASSERT_EQ(p.J().state(), Client::State::Failed);
  EXPECT_LE(p.lab.now_ms() - began, 10000U);
  EXPECT_EQ(p.J().failure(), f.failure);
  // "@": the code the joiner asked for.
  std::string text = f.text;
  if (const size_t at = text.find('@'); at != std::string::npos) {
    text.replace(at, 1, CodeText(*p.J().code()));
  }
  EXPECT_EQ(p.J().FailureText(), text);
  // Nothing more goes out from a join that failed.
  p.J().TakeOutgoing();
  p.lab.Run(2000);
  EXPECT_TRUE(p.J().TakeOutgoing().empty());
}

// Answers what the joiner has asked and not yet heard back about with an error, as a service
// would.
void AnswerWith(Pair& p, ErrorKind error, uint16_t detail) {
  p.J().Poll(p.lab.now_micros() + kResendMicros);  // everything unanswered goes again
  for (const std::string& bytes : p.J().TakeOutgoing()) {
    Refusal refusal;
    const auto request = Decode(bytes, refusal);
    ASSERT_TRUE(request);
    Datagram d;
    d.kind = Kind::Error;
    d.request = request->request;
    d.error = error;
    d.detail = detail;
    p.J().Receive(Encode(d), p.lab.now_micros());
  }
}

// Joins the pair's code and offers as soon as the code is found.
void JoinAndOffer(Pair& p) {
  p.J().Join(p.Code(), p.lab.now_micros());
  p.lab.RunUntil([&] { return p.J().state() != Client::State::LookingUp; }, 2000);
  p.J().Offer("joiner", p.lab.now_micros());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousFailureTest,
    testing::Values(
        Failing{"ACodeNobodyHas",
                [](Pair& p) {
                  p.J().Join(p.Code() == "K7M2QP" ? "K7M2QR" : "K7M2QP", p.lab.now_micros());
                },
                false, Failure::NoSuchCode, "no game has the code @"},
        Failing{"ATypedCodeThatCannotBeOne",
                [](Pair& p) { EXPECT_FALSE(p.J().Join("K0M2QP", p.lab.now_micros())); }, false,
                Failure::BadCode, "that is not a code: a code has no 0, O, 1, I or L"},
        Failing{"TheServiceNotAnswering",
                [](Pair& p) {
                  p.lab.machine(p.joiner).lose_out = [](uint64_t) { return true; };
                  p.J().Join(p.Code(), p.lab.now_micros());
                },
                false, Failure::ServiceSilent, "the rendezvous service is not answering"},
        Failing{"TheServiceFallingSilentAfterTheLookUp",
                [](Pair& p) {
                  JoinAndOffer(p);
                  p.lab.machine(p.joiner).lose_in = [](uint64_t) { return true; };
                },
                false, Failure::ServiceSilent, "the rendezvous service is not answering"},
        Failing{"TheHostNotAnswering", [](Pair& p) { JoinAndOffer(p); }, false, Failure::HostSilent,
                "the host of @ did not answer"},
        Failing{"TheHostOutOfReach",
                [](Pair& p) {
                  p.lab.machine(p.host).lose_in = [](uint64_t) { return true; };
                  JoinAndOffer(p);
                },
                true, Failure::HostUnreached,
                "the rendezvous service could not reach the host of @"},
        Failing{"ThisMachineNeverDescribed",
                [](Pair& p) { p.J().Join(p.Code(), p.lab.now_micros()); }, false,
                Failure::NotDescribed, "this machine's network could not be described in time"},
        Failing{"TooManyLookUpsFromHere",
                [](Pair& p) {
                  Datagram lookup;
                  lookup.kind = Kind::Lookup;
                  lookup.code = *p.H().code();
                  for (int i = 0; i < 6; ++i) p.lab.Send(kJoiner, Encode(lookup));
                  p.J().Join(p.Code(), p.lab.now_micros());
                },
                false, Failure::ServiceBusy, "the rendezvous service is busy: try again in 10 s"},
        Failing{"AServiceOfAnotherVersion",
                [](Pair& p) {
                  p.J().Join(p.Code(), p.lab.now_micros());
                  AnswerWith(p, ErrorKind::Version, 2);
                },
                false, Failure::ServiceVersion,
                "the rendezvous service speaks version 2 of the rendezvous protocol, and this "
                "game version 1"},
        Failing{"AServiceWithNoRoom",
                [](Pair& p) {
                  p.J().Join(p.Code(), p.lab.now_micros());
                  AnswerWith(p, ErrorKind::Full, 0);
                },
                false, Failure::ServiceFull,
                "the rendezvous service has no room for another game now"},
        Failing{"AnIntroductionLetGo",
                [](Pair& p) {
                  JoinAndOffer(p);
                  p.lab.RunUntil([&] { return p.J().state() == Client::State::Waiting; }, 2000);
                  AnswerWith(p, ErrorKind::Expired, 0);
                },
                false, Failure::IntroductionLost,
                "the rendezvous service let the introduction to @ go before its host answered"}),
    testing_support::CaseName());

TEST(RendezvousClientTest, AHostKeepsItsCodeThroughLossAndGetsAnotherWhenItIsForgotten) {
  Pair p;
  const std::string code = p.Code();
  p.lab.machine(p.host).lose_out = [](uint64_t n) { return n % 3 == 0; };
  p.lab.machine(p.host).lose_in = [](uint64_t n) { return n % 3 == 1; };
  const uint64_t refreshes_before = p.lab.service().stats().received;
  p.lab.Run(120000);
  EXPECT_EQ(p.Code(), code);
  EXPECT_EQ(p.H().state(), Client::State::Hosting);
  EXPECT_EQ(p.lab.service().hosts(), 1U);
  // Every 2 s as the service asks, a third of them lost: at least one every 5 s arrives.
  EXPECT_GE(p.lab.service().stats().received - refreshes_before, 120U / 5);
  p.lab.machine(p.host).lose_out = nullptr;
  p.lab.machine(p.host).lose_in = nullptr;
  p.lab.RestartService(99);
  ASSERT_TRUE(p.lab.RunUntil(
      [&] { return p.H().code().has_value() && p.lab.service().hosts() == 1; }, 10000));
  EXPECT_EQ(p.H().state(), Client::State::Hosting);
  // Whatever code it has now is one the service knows.
  Datagram lookup;
  lookup.kind = Kind::Lookup;
  lookup.code = *p.H().code();
  const auto back = p.lab.Send(kJoiner, Encode(lookup));
  ASSERT_EQ(back.size(), 1U);
  Refusal refusal;
  EXPECT_EQ(Decode(back[0], refusal)->kind, Kind::Found);
}

TEST(RendezvousClientTest, AHostThatLeavesTakesItsCodeAway) {
  Pair p;
  const std::string code = p.Code();
  p.H().Leave();
  p.lab.Run(100);
  EXPECT_EQ(p.H().state(), Client::State::Idle);
  EXPECT_EQ(p.lab.service().hosts(), 0U);
  p.J().Join(code, p.lab.now_micros());
  p.lab.RunUntil([&] { return p.J().state() == Client::State::Failed; }, 2000);
  EXPECT_EQ(p.J().failure(), Failure::NoSuchCode);
}

// What does not belong is counted and changes nothing: garbage, answers to nothing asked, an
// introduction for another code, a request, an answer that does not fit its request.
TEST(RendezvousClientTest, StrayDatagramsAreCountedAndChangeNothing) {
  Pair p;
  p.J().Join(p.Code(), p.lab.now_micros());
  const std::vector<std::string> sent = p.J().TakeOutgoing();
  ASSERT_EQ(sent.size(), 1U);
  Refusal refusal;
  const uint32_t asked = Decode(sent[0], refusal)->request;
  Datagram to_nothing;
  to_nothing.kind = Kind::Waiting;
  to_nothing.request = asked + 100;
  Datagram misfit = to_nothing;
  misfit.request = asked;  // a Waiting to a Lookup
  Datagram intro;
  intro.kind = Kind::Introduce;
  intro.code = *p.H().code();
  intro.seen = kHost;
  intro.piece = {0, 1, "x"};
  Datagram request;
  request.kind = Kind::Lookup;
  request.code = *p.H().code();
  for (const std::string& bytes :
       {std::string(50, 'x'), Encode(to_nothing), Encode(misfit), Encode(intro), Encode(request)}) {
    p.J().Receive(bytes, p.lab.now_micros());
  }
  EXPECT_EQ(p.J().state(), Client::State::LookingUp);
  const auto& refused = p.J().refused();
  EXPECT_EQ(refused.at("not a rendezvous datagram"), 1U);
  EXPECT_EQ(refused.at("an answer to nothing asked"), 1U);
  EXPECT_EQ(refused.at("an answer that does not fit its request"), 1U);
  EXPECT_EQ(refused.at("an introduction for no code of ours"), 1U);
  EXPECT_EQ(refused.at("a request, sent to a client"), 1U);
  // The look-up still stands, and goes on.
  p.lab.machine(p.joiner).client->Receive(sent[0], 0);  // its own request back: refused too
  ASSERT_TRUE(p.lab.RunUntil([&] { return p.J().state() == Client::State::Describing; }, 2000));
  // A host is not moved by an introduction for another code either.
  intro.code[0] = intro.code[0] == 'A' ? 'B' : 'A';
  p.H().Receive(Encode(intro), p.lab.now_micros());
  EXPECT_TRUE(p.H().TakeIntroductions().empty());
}

}  // namespace
}  // namespace veltrach::rendezvous
