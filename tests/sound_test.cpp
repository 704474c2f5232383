// Sound: the synthesised files, the rules that start sounds on the mixer's channels, and the
// sounds a battle makes, through the test backend's record of what reached the mixer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_sounds.h"
#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "build_paths.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/settings.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "toolkit/headless/headless.h"
#include "toolkit/sound.h"

namespace {

using testing_support::PrintTo;  // cases print as their names
using tk::Sound;
using veltrach::game;
using veltrach::options;

// ---- The files ----------------------------------------------------------------------------------

struct Wav {
  // The four tag strings hold the RIFF, WAVE, "fmt " and "data" chunk ids exactly as they appear
  // in the file.
  std::string riff, wave, fmt_id, data_id;
  uint16_t format = 0, channels = 0, bits = 0, block = 0;
  uint32_t rate = 0, byte_rate = 0, data_bytes = 0;
  std::vector<int16_t> samples;
};

// Little-endian read: it starts at the highest byte and shifts each lower byte in after it, so the
// bytes {0x01, 0x02} give 0x0201. Precondition: at + bytes must lie within s, which ReadWav
// ensures by checking the size first.
uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Reads the whole file and parses the canonical 44-byte header: fmt fields from offset 20, the
// data tag at 36, its length at 40, samples from 44. Fewer than 44 bytes gives empty tags, which
// fail every tag check. A size other than exactly 44 + data_bytes leaves samples empty, which
// fails the length check.
Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  Wav w;
  if (s.size() < 44) return w;
  w.riff = s.substr(0, 4);
  w.wave = s.substr(8, 4);
  w.fmt_id = s.substr(12, 4);
  w.format = static_cast<uint16_t>(Le(s, 20, 2));
  w.channels = static_cast<uint16_t>(Le(s, 22, 2));
  w.rate = Le(s, 24, 4);
  w.byte_rate = Le(s, 28, 4);
  w.block = static_cast<uint16_t>(Le(s, 32, 2));
  w.bits = static_cast<uint16_t>(Le(s, 34, 2));
  w.data_id = s.substr(36, 4);
  w.data_bytes = Le(s, 40, 4);
  if (s.size() != 44 + w.data_bytes) return w;
  w.samples.resize(w.data_bytes / 2);
  for (size_t i = 0; i < w.samples.size(); ++i) {
    w.samples[i] = static_cast<int16_t>(Le(s, 44 + 2 * i, 2));
  }
  return w;
}

struct FileCase {
  const char* name;
  Sound sound;
};

// Lets gtest print a case as its name instead of raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(SoundFileTest, IsSixteenBitMonoAtTheTablesLengthAndPeak) {
  // The table entry is the reference: the file has to match the table's frame count and peak.
  const tk::SoundInfo& info = tk::InfoOf(GetParam().sound);
  const Wav w = ReadWav(testing_support::SoundsDir() + "/" + info.file);
  EXPECT_EQ(w.riff, "RIFF");
  EXPECT_EQ(w.wave, "WAVE");
  EXPECT_EQ(w.fmt_id, "fmt ");
  EXPECT_EQ(w.data_id, "data");
  EXPECT_EQ(w.format, 1) << "PCM";
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.block, 2);
  EXPECT_EQ(w.rate, static_cast<uint32_t>(tk::kSoundRate));
  // Byte rate is block size times rate: two bytes per mono 16-bit frame.
  EXPECT_EQ(w.byte_rate, static_cast<uint32_t>(tk::kSoundRate * 2));
  ASSERT_EQ(w.samples.size(), static_cast<size_t>(info.frames));

  int peak = 0;
  double energy = 0.0;
  for (int16_t v : w.samples) {
    // Each sample is widened to int, so -32768 gives 32768.
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    energy += static_cast<double>(v) * v;
  }
  EXPECT_EQ(peak, info.peak) << "the mix's headroom counts on the table's peak";
  // A mean square above 0.001 × peak² means an RMS above about 3.2% of the peak.
  EXPECT_GT(energy / static_cast<double>(w.samples.size()), 0.001 * info.peak * info.peak)
      << "not close to silence";
  // Faded in and out: no click where a sound starts or stops.
  EXPECT_EQ(w.samples.front(), 0);
  EXPECT_EQ(w.samples.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, SoundFileTest,
    ::testing::Values(FileCase{"Shot", Sound::Shot}, FileCase{"Hit", Sound::Hit},
                      FileCase{"Destroyed", Sound::Destroyed}, FileCase{"Start", Sound::Start},
                      FileCase{"Win", Sound::Win}, FileCase{"Draw", Sound::Draw}),
    testing_support::CaseName());

// With the peaks listed above the rules cases: 8 shots × 3600 = 28800 ≤ 32767, and the loudest
// sound beside a hit gives 10000 + 6000 = 16000.
TEST(SoundTableTest, HeadroomFitsEveryChannelOfShotsAndAnySoundBesideAHit) {
  // With only shots playing, the channels run out before the headroom does.
  EXPECT_LE(tk::kChannels * tk::InfoOf(Sound::Shot).peak, tk::kFullScale);
  for (const auto& info : tk::kSounds) {
    SCOPED_TRACE(info.file);
    EXPECT_LE(info.peak + tk::InfoOf(Sound::Hit).peak, tk::kFullScale);
  }
}

// ---- The rules ----------------------------------------------------------------------------------

// One request to the rules and the channel it should get (-1: not heard), with the channels it
// should cut off besides.
struct Step {
  // at_ms is a time in milliseconds. source is the tank, or 0 for cues in these cases. channel is
  // the expected channel, and stops lists the extra channels to cut.
  uint64_t at_ms;
  Sound sound;
  int source;
  int channel;
  std::vector<int> stops = {};
};

struct RulesCase {
  const char* name;
  std::vector<Step> fill;  // played first, each expected to get the next free channel
  std::vector<Step> steps;
};

void PrintTo(const RulesCase& c, std::ostream* os) {
  *os << c.name;
}

class VoiceRulesTest : public ::testing::TestWithParam<RulesCase> {};

// Shots from sources 1..n, 1 ms apart, each getting the next channel.
std::vector<Step> Shots(int n) {
  std::vector<Step> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({static_cast<uint64_t>(i), Sound::Shot, i + 1, i});
  }
  return out;
}

// Unlike Shots, here each source equals its index, from 0.
std::vector<Step> Of(Sound sound, int n) {
  std::vector<Step> out;
  for (int i = 0; i < n; ++i) out.push_back({static_cast<uint64_t>(i), sound, i, i});
  return out;
}

TEST_P(VoiceRulesTest, PlacesEachSound) {
  // One VoiceRules object serves both the fill and the steps, so the channels taken by the fill
  // are still busy when the steps run.
  tk::VoiceRules rules;
  for (const auto& list : {GetParam().fill, GetParam().steps}) {
    for (const Step& step : list) {
      SCOPED_TRACE("at " + std::to_string(step.at_ms) + " ms, source " +
                   std::to_string(step.source));
      // Place works in microseconds.
      const uint64_t now = step.at_ms * 1000;
      const auto d = rules.Place(now, step.sound, step.source);
      EXPECT_EQ(d.channel, step.channel);
      // d.stop is read only up to d.stops. In HitTakesAShotNeverAHit, the hit lands on channel 5
      // and the shot on channel 4 is stopped with it.
      EXPECT_EQ(std::vector<int>(d.stop.begin(), d.stop.begin() + d.stops), step.stops);
      // After every placement, even a refused one, the summed peaks of what plays must fit in full
      // scale.
      EXPECT_LE(rules.PeakSum(now), tk::kFullScale);
      if (d.channel >= 0) {
        EXPECT_TRUE(rules.Playing(d.channel, now));
        EXPECT_EQ(rules.SoundOn(d.channel), step.sound);
      }
    }
  }
}

// a is taken by value, so the result is a fresh list: a followed by b.
std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Peaks: shot 3600, hit 6000, explosion 10000, cues 9000; full scale 32767; 8 channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceRulesTest,
    ::testing::Values(
        RulesCase{"RepeatWithin60msIsNotHeard",
                  {},
                  {{0, Sound::Shot, 1, 0},
                   {59, Sound::Shot, 1, -1},
                   {59, Sound::Shot, 2, 1},  // another tank
                   {59, Sound::Hit, 1, 2},   // another sound of the same tank
                   {60, Sound::Shot, 1, 3},
                   {100, Sound::Shot, 1, -1},
                   {120, Sound::Shot, 1, 0}}},  // the first shot has ended: channel 0 is free
        RulesCase{"ChannelsFreeAgainWhenTheSoundEnds",
                  {},
                  {{0, Sound::Hit, 1, 0},
                   {10, Sound::Hit, 2, 1},
                   {159, Sound::Shot, 3, 2},
                   {160, Sound::Shot, 4, 0}}},
        RulesCase{"NewShotTakesTheOldestShot",
                  Shots(8),
                  {{20, Sound::Shot, 10, 0}, {21, Sound::Shot, 11, 1}}},
        RulesCase{"HitTakesTheOldestShotWhenChannelsRunOut", Shots(8), {{20, Sound::Hit, 9, 0}}},
        RulesCase{"HitTakesAShotNeverAHit",
                  Join(Of(Sound::Hit, 4), {{10, Sound::Shot, 9, 4}, {11, Sound::Shot, 10, 5}}),
                  // 4 hits and 2 shots: 31200. A hit needs 6000: both shots go, oldest first.
                  {{20, Sound::Hit, 7, 5, {4}}}},
        RulesCase{
            "ShotNeverTakesAHitOrAnExplosion",
            Join(Of(Sound::Hit, 2), {{5, Sound::Destroyed, 8, 2}, {6, Sound::Destroyed, 9, 3}}),
            // 2 x 6000 + 2 x 10000 = 32000: a shot does not fit and may take nothing.
            {{20, Sound::Shot, 10, -1}}},
        RulesCase{"HitNeverTakesAHit",
                  Of(Sound::Hit, 5),
                  // 30000: neither another hit nor a shot fits, and no hit is cut off for them.
                  {{20, Sound::Hit, 9, -1}, {21, Sound::Shot, 10, -1}}},
        RulesCase{"ExplosionTakesShotsThenTheOldestHits",
                  Join(Of(Sound::Hit, 4), {{10, Sound::Shot, 9, 4}, {11, Sound::Shot, 10, 5}}),
                  // 31200 + 10000: both shots and then the oldest hit make room.
                  {{20, Sound::Destroyed, 8, 0, {4, 5}}}},
        RulesCase{"ExplosionTakesTheOldestExplosion",
                  Of(Sound::Destroyed, 3),
                  {{20, Sound::Destroyed, 5, 0}, {21, Sound::Hit, 6, -1}}},
        RulesCase{"CueTakesTheOldestExplosion", Of(Sound::Destroyed, 3), {{20, Sound::Win, 0, 0}}},
        RulesCase{"OnlyACueTakesACue",
                  {{0, Sound::Start, 0, 0}, {1, Sound::Win, 0, 1}, {2, Sound::Draw, 0, 2}},
                  {{3, Sound::Destroyed, 1, -1}, {4, Sound::Win, 1, 0}}}),
    testing_support::CaseName());

// ---- Battles ------------------------------------------------------------------------------------

class BattleSoundTest : public testing_support::BattleTest {
 protected:
  // Drops stop records and keeps the starts in recorded order.
  static std::vector<headless::SoundRecord> Started() {
    std::vector<headless::SoundRecord> out;
    for (const auto& r : headless::Sounds()) {
      if (!r.stop) out.push_back(r);
    }
    return out;
  }
};

TEST(PanTest, LeftEdgeLeftRightEdgeRight) {
  // Pan runs linearly from −1 at x = 0 through 0 at 400 to +1 at 800, so 200 gives −0.5. Positions
  // outside that range are clamped, as −50 and 900 show.
  EXPECT_FLOAT_EQ(veltrach::PanOf(0.0F), -1.0F);
  EXPECT_FLOAT_EQ(veltrach::PanOf(200.0F), -0.5F);
  EXPECT_FLOAT_EQ(veltrach::PanOf(400.0F), 0.0F);
  EXPECT_FLOAT_EQ(veltrach::PanOf(800.0F), 1.0F);
  EXPECT_FLOAT_EQ(veltrach::PanOf(-50.0F), -1.0F);
  EXPECT_FLOAT_EQ(veltrach::PanOf(900.0F), 1.0F);
}

// Slot 1 at (200, 100) turns right and fires once at slot 2 at (600, 101), whose one point of
// armour the hit takes away.
TEST_F(BattleSoundTest, ScriptedBattleSoundsInOrderFromWhereThingsHappen) {
  WriteSettingsFile(0, 300, 1);
  RestartProgram();
  PeopleAnd();
  uint64_t fired_at = 0;
  RunBattle([&](uint64_t frame) {
    // The first frame after the start turns slot 1 and presses fire. Every later frame releases
    // fire, so there is exactly one shot.
    if (game.gamestarted != 1) return;
    if (fired_at == 0) {
      fired_at = frame;
      game.heading[1] = 10;
      game.keyfire[1] = 1;
    } else {
      game.keyfire[1] = 0;
    }
  });
  ASSERT_TRUE(veltrach::dxfrmwin.Visible());
  EXPECT_EQ(veltrach::dxfrmwin.lblwin.Caption(), "Player 1 Wins");
  EXPECT_EQ(headless::AudioOpens(), 1);
  EXPECT_EQ(headless::LoadedSounds().size(), tk::kSounds.size()) << "from the program's sounds/";

  const auto started = Started();
  struct Expected {
    Sound sound;
    int source;
    float pan_low, pan_high;
  };
  // Slot 1 stands at x = 200, so its shot pans to −0.5. Slot 2 stands at 600, so the explosion
  // pans to 0.5, and the hit is allowed 0.4 to 0.6 around it. Cues come from source 0 at the
  // centre.
  const Expected expected[] = {{Sound::Start, 0, 0.0F, 0.0F},
                               {Sound::Shot, 1, -0.5F, -0.5F},
                               {Sound::Hit, 2, 0.4F, 0.6F},
                               {Sound::Destroyed, 2, 0.5F, 0.5F},
                               {Sound::Win, 0, 0.0F, 0.0F}};
  // ASSERT on the count so the loop below never indexes past expected.
  ASSERT_EQ(started.size(), std::size(expected));
  for (size_t i = 0; i < started.size(); ++i) {
    SCOPED_TRACE("sound " + std::to_string(i));
    EXPECT_EQ(started[i].sound, expected[i].sound);
    EXPECT_EQ(started[i].source, expected[i].source);
    EXPECT_GE(started[i].pan, expected[i].pan_low);
    EXPECT_LE(started[i].pan, expected[i].pan_high);
  }
  // The hit and the explosion are heard in the same frame, the shot before them.
  EXPECT_LT(started[1].at_micros, started[2].at_micros);
  EXPECT_EQ(started[2].at_micros, started[3].at_micros);
}

TEST_F(BattleSoundTest, DrawSoundsTheDraw) {
  WriteSettingsFile(0, 300, 1);
  RestartProgram();
  PeopleAnd();
  // Both people's tanks destroyed in the same frame.
  RunBattle([&](uint64_t) {
    // Both heading fields are set to 0 in every frame of the battle.
    if (game.gamestarted == 1) game.heading[1] = game.heading[2] = 0;
  });
  ASSERT_EQ(veltrach::dxfrmwin.lblwin.Caption(), "It was a draw");
  const auto started = Started();
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.back().sound, Sound::Draw);
}

// Replays the record against the rules: every start and stop as the mixer saw them.
void CheckRulesHeld(const std::vector<headless::SoundRecord>& record) {
  struct Playing {
    bool on = false;
    Sound sound = Sound::Shot;
    uint64_t end = 0;
  };
  std::array<Playing, tk::kChannels> channels{};
  std::map<std::pair<int, int>, uint64_t> last;
  std::vector<Sound> cut;  // stopped just before the next start
  for (const auto& r : record) {
    ASSERT_GE(r.channel, 0);
    ASSERT_LT(r.channel, tk::kChannels);
    auto& ch = channels[static_cast<size_t>(r.channel)];
    // A channel whose sound has already ended counts as free, so starting or stopping there cuts
    // nothing.
    const bool sounding = ch.on && r.at_micros < ch.end;
    if (r.stop) {
      if (sounding) cut.push_back(ch.sound);
      ch.on = false;
      continue;
    }
    if (sounding) cut.push_back(ch.sound);
    for (Sound s : cut) {
      EXPECT_TRUE(s == Sound::Shot || tk::InfoOf(s).rank < tk::InfoOf(r.sound).rank ||
                  (s == Sound::Destroyed && r.sound == Sound::Destroyed) ||
                  tk::InfoOf(r.sound).rank == 3)
          << tk::InfoOf(s).file << " cut off for " << tk::InfoOf(r.sound).file << " at "
          << r.at_micros;
    }
    cut.clear();
    const auto key = std::make_pair(static_cast<int>(r.sound), r.source);
    if (last.count(key) != 0) {
      EXPECT_GE(r.at_micros - last[key], tk::kRepeatMicros)
          << tk::InfoOf(r.sound).file << " from " << r.source << " repeated at " << r.at_micros;
    }
    last[key] = r.at_micros;
    // The end is frames × 1 000 000 / kSoundRate after the start, so a sound of kSoundRate/10
    // frames ends 100 000 µs later.
    ch = {true, r.sound,
          r.at_micros +
              static_cast<uint64_t>(tk::InfoOf(r.sound).frames) * 1'000'000 / tk::kSoundRate};
    int peaks = 0;
    for (const auto& c : channels) {
      if (c.on && r.at_micros < c.end) peaks += tk::InfoOf(c.sound).peak;
    }
    EXPECT_LE(peaks, tk::kFullScale) << "at " << r.at_micros;
  }
}

TEST_F(BattleSoundTest, EightComputerTanksAtReloadOneKeepTheRules) {
  WriteSettingsFile(0, 1, 20);
  RestartProgram();
  for (int s = 1; s <= veltrach::kSlots; ++s) game.playertype[static_cast<size_t>(s)] = 1;
  RunBattle();
  ASSERT_TRUE(veltrach::dxfrmwin.Visible());
  const auto& record = headless::Sounds();
  CheckRulesHeld(record);

  std::map<Sound, int> count;
  int stops = 0;
  for (const auto& r : record) {
    if (r.stop) {
      ++stops;
    } else {
      ++count[r.sound];
    }
  }
  EXPECT_EQ(count[Sound::Start], 1);
  EXPECT_EQ(count[Sound::Win] + count[Sound::Draw], 1);
  // A battle of eight tanks ends with one tank or none left, so at least seven are destroyed.
  EXPECT_GE(count[Sound::Destroyed], 7);
  EXPECT_GT(count[Sound::Hit], 0);
  // Eight guns fire every frame; the repeat rule lets each be heard about every fourth frame.
  EXPECT_GT(count[Sound::Shot], 0);
  // Heard about every fourth frame, eight guns give about 2 shots a frame; the bound allows up to
  // 8/3. For 300 frames that means fewer than 800.
  EXPECT_LT(count[Sound::Shot], static_cast<int>(frames_run) * 8 / 3);
  std::cout << "[ sounds   ] " << frames_run << " frames: " << count[Sound::Shot] << " shots, "
            << count[Sound::Hit] << " hits, " << count[Sound::Destroyed] << " destroyed, " << stops
            << " cut off\n";
}

TEST_F(BattleSoundTest, SwitchedOffNothingIsHeardNorOpened) {
  // The fourth setting is what makes soundsetting 1, checked below; with it no sound is recorded
  // and audio is never opened.
  folder.WriteFile("dxinfo.dat", veltrach::FormatSettings(0, 1, 1, 1));
  RestartProgram();
  ASSERT_EQ(options.soundsetting, 1);
  for (int s = 1; s <= veltrach::kSlots; ++s) game.playertype[static_cast<size_t>(s)] = 1;
  RunBattle();
  ASSERT_TRUE(veltrach::dxfrmwin.Visible());
  EXPECT_TRUE(headless::Sounds().empty());
  EXPECT_EQ(headless::AudioOpens(), 0);
}

TEST_F(BattleSoundTest, NoAudioDeviceOneLineAndTheBattlesPlayOnSilently) {
  WriteSettingsFile(0, 1, 1);
  RestartProgram();
  headless::RefuseAudio(true);
  ::testing::internal::CaptureStderr();
  // Two battles, with Continue in between, show that the missing device is reported once per run
  // and not once per battle.
  for (int battle = 0; battle < 2; ++battle) {
    SCOPED_TRACE("battle " + std::to_string(battle + 1));
    for (int s = 1; s <= veltrach::kSlots; ++s) game.playertype[static_cast<size_t>(s)] = 1;
    RunBattle();
    ASSERT_TRUE(veltrach::dxfrmwin.Visible());
    headless::Click(veltrach::dxfrmwin, "Command1");
    headless::RunUntil([] { return veltrach::dxfrmmenu.Visible(); }, 1000);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(headless::Ended());
  EXPECT_TRUE(headless::Messages().empty()) << "never a message box";
  EXPECT_TRUE(headless::Sounds().empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no sound (no audio device)"), std::string::npos) << err;
}

// A sound file that cannot be used is named once on standard error, in plain words, and stays
// silent; the battle, and every other sound, play on. Each case spoils shot.wav, the sound a
// battle asks for most.
struct BadSoundCase {
  const char* name;
  const char* says;  // follows the path in the line
};

class BadSoundFileTest : public BattleSoundTest,
                         public ::testing::WithParamInterface<BadSoundCase> {
 protected:
  // The program's sounds/ as a folder of its own, with shot.wav spoilt as the case says.
  void SpoilShot(const std::string& name) {
    namespace fs = std::filesystem;
    const std::string sounds = folder.path() + "sounds/";
    fs::remove(folder.path() + "sounds");
    fs::create_directory(sounds);
    for (const auto& info : tk::kSounds) {
      if (std::string(info.file) != "shot.wav") {
        fs::copy_file(testing_support::SoundsDir() + "/" + info.file, sounds + info.file);
      }
    }
    const std::string shot = sounds + "shot.wav";
    if (name == "Directory") fs::create_directory(shot);
    if (name == "Fifo") {
      ASSERT_EQ(::mkfifo(shot.c_str(), 0644), 0);
    }
    if (name == "LinkToEndlessDevice") fs::create_symlink("/dev/zero", shot);
    if (name == "LinkToNothing") fs::create_symlink(sounds + "nowhere.wav", shot);
    if (name == "Empty") folder.WriteFile("sounds/shot.wav", "");
    if (name == "Text") folder.WriteFile("sounds/shot.wav", "bang bang bang bang\n");
    if (name == "Huge") {
      fs::copy_file(testing_support::SoundsDir() + "/shot.wav", shot);
      // One byte over kMaxSoundBytes; the Huge case expects that limit as 4194304 bytes and this
      // file as 4194305.
      fs::resize_file(shot, tk::kMaxSoundBytes + 1);
    }
  }
};

TEST_P(BadSoundFileTest, IsNamedOnceAndTheOthersPlay) {
  WriteSettingsFile(0, 1, 5);
  RestartProgram();
  SpoilShot(GetParam().name);
  for (int s = 1; s <= veltrach::kSlots; ++s) game.playertype[static_cast<size_t>(s)] = 1;
  ::testing::internal::CaptureStderr();
  RunBattle();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(veltrach::dxfrmwin.Visible()) << "the battle was played to its end";
  EXPECT_FALSE(headless::Ended());
  EXPECT_TRUE(headless::Messages().empty()) << "never a message box";
  // The whole of stderr must be this one line: path, reason, and the closing clause.
  EXPECT_EQ(err, "veltrach: the sound " + folder.path() + "sounds/shot.wav " + GetParam().says +
                     "; playing on without it\n");
  std::map<Sound, int> count;
  for (const auto& r : Started()) ++count[r.sound];
  // Shot is never heard, yet hits, explosions and cues all still start.
  EXPECT_EQ(count[Sound::Shot], 0);
  EXPECT_EQ(count[Sound::Start], 1);
  EXPECT_GT(count[Sound::Hit], 0);
  EXPECT_GE(count[Sound::Destroyed], 7);
  EXPECT_EQ(count[Sound::Win] + count[Sound::Draw], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSoundFileTest,
    ::testing::Values(
        BadSoundCase{"Missing", "does not exist"}, BadSoundCase{"Directory", "is a directory"},
        BadSoundCase{"Fifo", "is not a regular file (it is a named pipe)"},
        BadSoundCase{"LinkToEndlessDevice", "is not a regular file (it is a device)"},
        BadSoundCase{"LinkToNothing", "is a symbolic link to a file that does not exist"},
        BadSoundCase{"Empty", "is empty"},
        BadSoundCase{"Text", "is not a WAV file (it does not begin with \"RIFF\" and \"WAVE\")"},
        BadSoundCase{"Huge", "is larger than 4194304 bytes (4194305 bytes)"}),
    testing_support::CaseName());

// The same scripted battle with the sound on and off ends in the same state: sound never
// changes the game.
TEST_F(BattleSoundTest, SoundChangesNothingInTheBattle) {
  uint64_t digests[2] = {0, 0};
  for (int sound = 0; sound < 2; ++sound) {
    // The fourth setting is 0 on the first pass and 1 on the second; 1 is the value the
    // switched-off test pairs with no audio.
    folder.WriteFile("dxinfo.dat", veltrach::FormatSettings(0, 1, 20, sound));
    RestartProgram();
    for (int s = 1; s <= veltrach::kSlots; ++s) game.playertype[static_cast<size_t>(s)] = 1;
    RunBattle();
    // A digest of the final battle state; the two passes must match.
    digests[sound] = testing_support::StateDigest();
  }
  EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
