/*
 * Stands in for the router a program asks for a port, through tk::platform::AskRouterForPort. Each
 * request becomes a FakePortMap that reads the shared RouterState set by SetRouter. It answers
 * once answer_ms of virtual clock have passed since it was made, and records any mapping it opens.
 * Answering and lease renewal both happen inside Poll, so a lease is only renewed while the
 * program keeps polling. ResetRouter replaces the whole state: router, mappings and request count.
 */
#include "toolkit/headless/fake_router.h"

#include <algorithm>
#include <memory>

#include "toolkit/headless/headless.h"
#include "toolkit/portmap.h"

namespace headless {
namespace {

// One state for all requests. Kind defaults to None, so until a test calls SetRouter no router
// answers.
struct RouterState {
  FakeRouter router;
  std::vector<FakeMapping> mappings;
  int requests = 0;
};

RouterState& R() {
  static RouterState state;
  return state;
}

// A request of the program's, answered on the virtual clock when it polls.
class FakePortMap : public tk::PortMap {
 public:
  FakePortMap(uint16_t port, uint32_t lease_seconds)
      : port_(port), lease_ms_(uint64_t{lease_seconds} * 1000), asked_ms_(NowMs()) {
    ++R().requests;
  }
  ~FakePortMap() override {
    // Removes every mapping for this machine port, including one that another request for the same
    // port opened.
    std::erase_if(R().mappings, [this](auto& m) { return m.port == port_; });
  }
  FakePortMap(const FakePortMap&) = delete;
  FakePortMap& operator=(const FakePortMap&) = delete;

  tk::PortMapping Poll() override {
    const FakeRouter& router = R().router;
    const uint64_t now = NowMs();
    // The first poll at or after the answer time answers, and Answer leaves Asking behind so this
    // runs once. For example, a request made at 1000 ms with answer_ms 300 is answered by the
    // first poll from 1300 ms on.
    if (state_.state == tk::PortMapping::State::Asking && now >= asked_ms_ + router.answer_ms) {
      Answer(router, now);
    }
    // Renewed at half the lease, as the real backend does.
    for (FakeMapping& m : R().mappings) {
      // A mapping granted at 0 with a 3600 s lease ends at 3,600,000 ms. Any poll from 1,800,000
      // ms on moves its end to that poll's time plus the full lease.
      if (m.port == port_ && now >= m.until_ms - lease_ms_ / 2) {
        m.until_ms = now + lease_ms_;
        ++m.renewals;
      }
    }
    return state_;
  }

 private:
  void Answer(const FakeRouter& router, uint64_t now) {
    state_.state = tk::PortMapping::State::Refused;
    switch (router.kind) {
      case FakeRouter::Kind::None:
        state_.why = "no router answered";
        state_.no_router = true;
        return;
      case FakeRouter::Kind::Refuses:
        state_.why = "the router refused: " + router.refusal;
        return;
      case FakeRouter::Kind::Opens:
        break;
    }
    state_.state = tk::PortMapping::State::Mapped;
    state_.address = router.address;
    state_.port = router.outside_port != 0 ? router.outside_port : port_;
    state_.how = "UPnP";
    // When this returns true, no mapping is recorded and state_ is returned as the call left it.
    if (tk::RefuseBehindAnotherRouter(state_)) return;
    R().mappings.push_back({port_, state_.port, now + lease_ms_, 0});
  }

  uint16_t port_;
  uint64_t lease_ms_;
  uint64_t asked_ms_;
  tk::PortMapping state_;
};

}  // namespace

void SetRouter(const FakeRouter& router) {
  R().router = router;
}

std::vector<FakeMapping> RouterMappings() {
  return R().mappings;
}

int RouterRequests() {
  return R().requests;
}

void ResetRouter() {
  R() = RouterState{};
}

}  // namespace headless

namespace tk::platform {

std::unique_ptr<PortMap> AskRouterForPort(uint16_t port, uint32_t lease_seconds) {
  return std::make_unique<headless::FakePortMap>(port, lease_seconds);
}

}  // namespace tk::platform
