// The online protocol's messages: each kind reads back as it was written, and bytes that are not
// a whole, well-formed message of the game are refused with a reason, never half believed.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "build_paths.h"
#include "net/protocol.h"
#include "sim/step.h"
#include "sim/wire.h"
#include "support/case_name.h"

namespace veltrach::net {
namespace {

using testing_support::PrintTo;  // cases print as their names

// Builds a message of the given kind with a fixed non-zero session, so that every round trip also
// shows the session field survives encoding.
Message Of(Type type) {
  Message m;
  m.type = type;
  m.session = 0x12345678;
  return m;
}

// One message of each kind, filled with values other than the defaults; tests index into it, so
// the order must stay: 0 Hello, 1 Welcome, 2 Refuse, 3 Lobby, 4 Take, 5 Start, 6 Input, 7 Frames,
// 8 Frames with its end, 9 Desync, 10 Snapshot, 11 Bye, 12 Alive.
std::vector<Message> EveryKind() {
  std::vector<Message> all;
  Message hello = Of(Type::Hello);
  // The Hello alone goes with session 0 here.
  hello.session = 0;
  hello.hello = {kProtocolVersion, "4.5", kRulesVersion, 77};
  all.push_back(hello);
  Message welcome = Of(Type::Welcome);
  welcome.welcome = {3, 0xABCDEF};
  all.push_back(welcome);
  Message refuse = Of(Type::Refuse);
  refuse.refuse.reason = "the game is full";
  all.push_back(refuse);
  Message lobby = Of(Type::Lobby);
  lobby.lobby.revision = 9;
  lobby.lobby.armoursetting = 40;
  lobby.lobby.reloadtime = 200;
  lobby.lobby.drivers = {0, kPersonOf, kPersonOf + 3, kDriverComputer, 0, 0, 0, 0, 1};
  lobby.lobby.marks = {Mark::Good, Mark::Absent, Mark::Fair, Mark::Poor};
  all.push_back(lobby);
  Message take = Of(Type::Take);
  take.take = {6, false};
  all.push_back(take);
  Message start = Of(Type::Start);
  BattleState b;
  b.playertype = {0, 2, 2, 1, 0, 0, 0, 0, 1};
  b.armoursetting = 5;
  b.reloadtime = 100;
  b.maxshells = kMaxShells;
  start.start.start = StartOf(b, 12.5F);
  start.start.drivers = {0, kPersonOf, kPersonOf + 1, 1, 0, 0, 0, 0, 1};
  start.start.number = 300;
  start.battle = BattleTag(300);
  all.push_back(start);
  Message input = Of(Type::Input);
  input.input.sealed_ack = 1000;
  input.input.clock_micros = 123456;
  input.input.first = 1001;
  input.input.slots = 0b101;
  // Four frames from 1001, each with one mask per bit set in `slots` (0b101 sets two); 31 is the
  // largest mask five request bits hold, and 32 is refused below.
  input.input.masks = {{1, 2}, {1, 2}, {31, 2}, {31, 0}};
  input.input.digest_frame = 990;
  input.input.digest = 0xFEEDFACE;
  all.push_back(input);
  Message frames = Of(Type::Frames);
  frames.frames.first = 500;
  SealedFrame f0;
  // One mask for each of the nine slots; 16 still fits in five bits, while 200 in a sealed mask is
  // refused below.
  f0.masks = {0, 1, 2, 3, 0, 0, 0, 0, 16};
  SealedFrame f1 = f0;
  f1.masks[2] = 0;
  f1.cleared = 0b10;
  // Four sealed frames from frame 500, so they cover 500 to 503; f1 differs in one mask and in
  // `cleared`.
  frames.frames.sealed = {f0, f0, f1, f1};
  frames.frames.relays = {{505, 3, 4}, {506, 8, 0}};
  frames.frames.host_frame = 507;
  frames.frames.host_frame_micros = 8000;
  frames.frames.echo_micros = 123456;
  frames.frames.held_micros = 700;
  all.push_back(frames);
  // The battle's end, as the host tells it once decided.
  frames.frames.end_frame = 507;
  // The same Frames message is pushed a second time with its end set, so both forms are read back;
  // index 7 stays the one without an end.
  frames.frames.end_digest = 0x0123456789ABCDEF;
  all.push_back(frames);
  Message desync = Of(Type::Desync);
  desync.desync = {480, 2};
  all.push_back(desync);
  Message snapshot = Of(Type::Snapshot);
  snapshot.snapshot.frame = 0;
  snapshot.snapshot.last = f1;
  // The snapshot's value is the packed start of the Start message above, a battle state the rules
  // accept.
  snapshot.snapshot.value = PackValue(StartValue(start.start.start));
  all.push_back(snapshot);
  all.push_back(Of(Type::Bye));
  all.push_back(Of(Type::Alive));
  return all;
}

// Writes the fuzzer's seeds afresh (fuzz/corpus/net/): run the test binary with
// --gtest_also_run_disabled_tests --gtest_filter='*WriteTheFuzzSeeds'.
TEST(ProtocolTest, DISABLED_WriteTheFuzzSeeds) {
  // Counts from 1, so the seeds are named kind-1 to kind-13, one per entry, and a rerun overwrites
  // them.
  int n = 0;
  for (const Message& m : EveryKind()) {
    std::ofstream(testing_support::SourceDir() + "/fuzz/corpus/net/kind-" + std::to_string(++n),
                  std::ios::binary)
        << Encode(m);
  }
}

// Besides type and session, re-encoding what was read must give the very same bytes, which
// compares every field without an equality on Message.
TEST(ProtocolTest, EveryKindReadsBackAsItWasWritten) {
  for (const Message& m : EveryKind()) {
    SCOPED_TRACE(static_cast<int>(m.type));
    const std::string bytes = Encode(m);
    std::string why;
    const std::optional<Message> read = Decode(bytes, why);
    ASSERT_TRUE(read.has_value()) << why;
    EXPECT_EQ(read->type, m.type);
    EXPECT_EQ(read->session, m.session);
    EXPECT_EQ(Encode(*read), bytes);
  }
  std::string why;
  // Index 6 is the Input message and index 7 the Frames without an end.
  const Message input = EveryKind()[6];
  const std::optional<Message> read = Decode(Encode(input), why);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->input.first, 1001U);
  EXPECT_EQ(read->input.masks, input.input.masks);
  const std::optional<Message> frames = Decode(Encode(EveryKind()[7]), why);
  ASSERT_TRUE(frames.has_value());
  EXPECT_EQ(frames->frames.sealed, EveryKind()[7].frames.sealed);
}

// Any message cut short, or with a byte more, is no message.
TEST(ProtocolTest, EveryMessageCutShortOrLengthenedIsRefused) {
  for (const Message& m : EveryKind()) {
    const std::string bytes = Encode(m);
    std::string why;
    // Every strict prefix, the empty one included, must be refused with some reason; only the
    // lengthened message has its reason checked exactly.
    for (size_t n = 0; n < bytes.size(); ++n) {
      ASSERT_FALSE(Decode(bytes.substr(0, n), why).has_value())
          << "type " << static_cast<int>(m.type) << " cut to " << n;
      ASSERT_FALSE(why.empty());
    }
    EXPECT_FALSE(Decode(bytes + '\0', why).has_value());
    EXPECT_EQ(why, "longer than its content");
  }
}

// A case named by `name`; `make` builds a message spoilt in one field, and `why` is the reason
// Decode must give for refusing it.
struct Spoilt {
  std::string name;
  Message (*make)();
  std::string why;
};

class SpoiltMessageTest : public ::testing::TestWithParam<Spoilt> {};

TEST_P(SpoiltMessageTest, IsRefused) {
  std::string why;
  // The spoilt message is encoded as it stands, and only Decode is expected to refuse it.
  EXPECT_FALSE(Decode(Encode(GetParam().make()), why).has_value());
  EXPECT_EQ(why, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SpoiltMessageTest,
    ::testing::Values(Spoilt{"RequestBitsBeyondTheFive",
                             [] {
                               Message m = EveryKind()[6];
                               // A mask of 32 needs a sixth request bit.
                               m.input.masks[0][0] = 32;
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"RelayForSlotNine",
                             [] {
                               Message m = EveryKind()[7];
                               // Slot 9 is one past the nine slots, 0 to 8, that the per-slot
                               // lists here hold.
                               m.frames.relays[0].slot = 9;
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"SealedMaskBeyondTheFive",
                             [] {
                               Message m = EveryKind()[7];
                               // 200 lies past the five request bits a sealed mask may use.
                               m.frames.sealed[0].masks[4] = 200;
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"TooManyFrames",
                             [] {
                               Message m = EveryKind()[6];
                               // One frame more than a message may carry, each with two masks to
                               // match the two bits of `slots`.
                               m.input.masks.assign(kMaxFramesPerMessage + 1, {0, 0});
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"AStartWithNoArmour",
                             [] {
                               Message m = EveryKind()[5];
                               // The same Start otherwise decodes; only the armour of 0 spoils it.
                               m.start.start.armoursetting = 0;
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"AStartWithATargetPastTheSlots",
                             [] {
                               Message m = EveryKind()[5];
                               // 1000 is a target past the slots.
                               m.start.start.target[3] = 1000;
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"ADriverOfNoMachine",
                             [] {
                               Message m = EveryKind()[3];
                               // Drivers up to kPersonOf + 3 are accepted in the Lobby above;
                               // adding kMaxMachines names a machine past them.
                               m.lobby.drivers[2] = kPersonOf + kMaxMachines;
                               return m;
                             },
                             "not well formed"},
                      Spoilt{"WelcomeToMachineNine",
                             [] {
                               Message m = EveryKind()[1];
                               // Machine 9 is past the machines the Welcome may name.
                               m.welcome.machine = 9;
                               return m;
                             },
                             "not well formed"}),
    testing_support::CaseName());

TEST(ProtocolTest, BytesOfNoKnownKindAreRefused) {
  std::string why;
  EXPECT_FALSE(Decode("", why).has_value());
  EXPECT_EQ(why, "shorter than any message");
  // Five bytes whose contents name no known type.
  EXPECT_FALSE(Decode(std::string("\x63\0\0\0\0", 5), why).has_value());
  EXPECT_EQ(why, "of no known type");
  std::string hello = Encode(EveryKind()[0]);
  // Changes the sixth byte of a valid Hello; it must be refused, though the reason is not checked.
  hello[5] = 'X';  // another program's first bytes
  EXPECT_FALSE(Decode(hello, why).has_value());
}

// A snapshot is believed only when it is a battle the rules could hold.
TEST(ProtocolTest, ASnapshotOfNoBattleIsNotUnpacked) {
  // Packing the start of the Start message and unpacking it must succeed before any spoilt value
  // is tried.
  BattleState b = StartValue(EveryKind()[5].start.start);
  BattleState read;
  ASSERT_TRUE(UnpackValue(PackValue(b), read));
  b.target[2] = 30000;
  EXPECT_FALSE(UnpackValue(PackValue(b), read));
  // Each spoilt field is set back before the next one is spoilt, so each refusal comes from a
  // single field.
  b.target[2] = 1;
  b.tankx[4] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(UnpackValue(PackValue(b), read));
  b.tankx[4] = 1;
  b.shellheading[40] = 99;
  EXPECT_FALSE(UnpackValue(PackValue(b), read));
  // Bytes that were never packed, and a packed value cut to its first 20 bytes, are refused as
  // well.
  EXPECT_FALSE(UnpackValue("not packed at all", read));
  EXPECT_FALSE(UnpackValue(PackValue(b).substr(0, 20), read));
}

}  // namespace
}  // namespace veltrach::net
