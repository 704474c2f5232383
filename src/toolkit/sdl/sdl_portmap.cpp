// Asking the home router for a port, with Debian's clients of the two ways routers offer: UPnP-IGD
// (libminiupnpc: a search by multicast on the home network, then the router's web service) and
// NAT-PMP (libnatpmp: datagrams to the default gateway). Both block while they wait for the
// router, so a thread of its own asks, renews the lease at half its time, and removes the
// mapping when the game lets it go; the game only polls for the latest answer.
#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "toolkit/portmap.h"

namespace tk {
namespace {

using Clock = std::chrono::steady_clock;

// How long each way waits for a router that may not be there: every router on a home network
// answers within a fraction of this, and the lobby should not say "asking" for long.
constexpr int kUpnpSearchMs = 2000;
constexpr auto kNatPmpWait = std::chrono::milliseconds(2000);
// The description a router lists the mapping under.
constexpr const char* kDescription = "Veltrach";

// UPnP's error for a router that only keeps mappings without an end.
constexpr int kOnlyPermanentLeases = 725;
// UPnP's error for an outside port the router already gives to another machine.
constexpr int kConflict = 718;

// One way of asking: opens the port (again, to renew it) or removes it.
class Way {
 public:
  virtual ~Way() = default;
  virtual bool Open(uint16_t port, uint32_t lease, PortMapping& out) = 0;
  virtual void Remove() = 0;
};

class Upnp : public Way {
 public:
  ~Upnp() override {
    if (found_) FreeUPNPUrls(&urls_);
  }
  // Finds a router that speaks UPnP-IGD on this network; false when none answers.
  bool Find(std::string& why) {
    int error = 0;
    UPNPDev* devices =
        upnpDiscover(kUpnpSearchMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (devices == nullptr) {
      why = "no router answered";
      return false;
    }
    char lan[64] = {};
    // 1: a router connected to the internet; 2: one that calls itself unconnected, which some
    // do when their own address is not a public one (the provider's second router, or a test
    // network), so its own address decides below.
    const int kind = UPNP_GetValidIGD(devices, &urls_, &data_, lan, sizeof lan);
    freeUPNPDevlist(devices);
    found_ = kind != 0;
    if (kind != 1 && kind != 2) {
      why = "no router on this network offers ports (only other UPnP devices answered)";
      return false;
    }
    lan_ = lan;
    return true;
  }

  bool Open(uint16_t port, uint32_t lease, PortMapping& out) override {
    char outside[40] = {};
    int r = UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, outside);
    if (r != UPNPCOMMAND_SUCCESS || outside[0] == '\0') {
      out.why = "the router would not say its address on the internet (" + Error(r) + ")";
      return false;
    }
    const std::string wanted = std::to_string(port);
    std::string leased = std::to_string(lease);
    r = Add(wanted, leased);
    if (r == kOnlyPermanentLeases) {
      leased = "0";
      r = Add(wanted, leased);
    }
    if (r == kConflict) {
      out.why = "the router gives port " + wanted + " to another machine";
      return false;
    }
    if (r != UPNPCOMMAND_SUCCESS) {
      out.why = "the router refused: " + Error(r);
      return false;
    }
    external_ = wanted;
    out.address = outside;
    out.port = port;
    out.how = "UPnP";
    return true;
  }

  void Remove() override {
    if (!external_.empty()) {
      UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, external_.c_str(), "UDP",
                             nullptr);
    }
    external_.clear();
  }

 private:
  int Add(const std::string& port, const std::string& lease) {
    return UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, port.c_str(),
                               port.c_str(), lan_.c_str(), kDescription, "UDP", nullptr,
                               lease.c_str());
  }
  static std::string Error(int code) {
    const char* text = strupnperror(code);
    return text != nullptr ? std::string(text) : "error " + std::to_string(code);
  }

  UPNPUrls urls_{};
  IGDdatas data_{};
  bool found_ = false;
  std::string lan_;
  std::string external_;
};

class NatPmp : public Way {
 public:
  ~NatPmp() override {
    if (open_) closenatpmp(&natpmp_);
  }
  // Opens the way to the default gateway; false when this machine has none.
  bool Find(std::string& why) {
    open_ = initnatpmp(&natpmp_, 0, 0) == 0;
    if (!open_) why = "this machine has no router";
    return open_;
  }

  bool Open(uint16_t port, uint32_t lease, PortMapping& out) override {
    natpmpresp_t response{};
    if (sendpublicaddressrequest(&natpmp_) < 0 || !Answer(response)) {
      out.why = "no router answered";
      out.no_router = true;
      return false;
    }
    char outside[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &response.pnu.publicaddress.addr, outside, sizeof outside);
    if (sendnewportmappingrequest(&natpmp_, NATPMP_PROTOCOL_UDP, port, port, lease) < 0 ||
        !Answer(response)) {
      out.why = "the router did not answer the request for the port";
      return false;
    }
    if (response.type != NATPMP_RESPTYPE_UDPPORTMAPPING || response.resultcode != 0) {
      out.why = "the router refused (NAT-PMP result " + std::to_string(response.resultcode) + ")";
      return false;
    }
    mapped_ = port;
    out.address = outside;
    out.port = response.pnu.newportmapping.mappedpublicport;
    out.how = "NAT-PMP";
    return true;
  }

  void Remove() override {
    if (mapped_ == 0) return;
    // A lifetime of 0 ends the mapping.
    natpmpresp_t response{};
    if (sendnewportmappingrequest(&natpmp_, NATPMP_PROTOCOL_UDP, mapped_, 0, 0) >= 0) {
      Answer(response);
    }
    mapped_ = 0;
  }

 private:
  // Waits for the router's answer, letting the library send again as it schedules; false when
  // none came within kNatPmpWait or the router said it speaks no NAT-PMP.
  bool Answer(natpmpresp_t& response) {
    const auto until = Clock::now() + kNatPmpWait;
    while (Clock::now() < until) {
      fd_set read{};
      FD_ZERO(&read);
      FD_SET(natpmp_.s, &read);
      timeval wait{};
      getnatpmprequesttimeout(&natpmp_, &wait);
      if (wait.tv_sec > 0 || wait.tv_usec > 250000) wait = {0, 250000};
      select(natpmp_.s + 1, &read, nullptr, nullptr, &wait);
      const int r = readnatpmpresponseorretry(&natpmp_, &response);
      if (r == 0) return true;
      if (r != NATPMP_TRYAGAIN) return false;
    }
    return false;
  }

  natpmp_t natpmp_{};
  bool open_ = false;
  uint16_t mapped_ = 0;
};

class RouterPortMap : public PortMap {
 public:
  RouterPortMap(uint16_t port, uint32_t lease_seconds)
      : port_(port), lease_(lease_seconds), thread_([this] { Run(); }) {}
  ~RouterPortMap() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  RouterPortMap(const RouterPortMap&) = delete;
  RouterPortMap& operator=(const RouterPortMap&) = delete;

  PortMapping Poll() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }

 private:
  void Publish(PortMapping state) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = std::move(state);
  }
  bool Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }
  // Waits until `until`, or until the game lets the mapping go; true in the second case.
  bool WaitUntil(Clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_until(lock, until, [this] { return stop_; });
  }

  // The first way that opens the port: UPnP, then NAT-PMP. Null, with the state saying why,
  // when neither does.
  std::unique_ptr<Way> Ask(PortMapping& state) {
    auto upnp = std::make_unique<Upnp>();
    std::string why;
    if (upnp->Find(why)) {
      if (upnp->Open(port_, lease_, state)) return upnp;
      return nullptr;  // a router that speaks UPnP and refused: its answer is the one to tell
    }
    if (Stopping()) return nullptr;
    auto natpmp = std::make_unique<NatPmp>();
    if (!natpmp->Find(state.why)) {
      state.no_router = true;
      return nullptr;
    }
    if (natpmp->Open(port_, lease_, state)) return natpmp;
    return nullptr;
  }

  void Run() {
    PortMapping state;
    std::unique_ptr<Way> way = Ask(state);
    if (way == nullptr) {
      state.state = PortMapping::State::Refused;
      Publish(state);
      return;
    }
    state.state = PortMapping::State::Mapped;
    if (RefuseBehindAnotherRouter(state)) {
      // Open on this router, closed on the one in front of it: no use to anyone outside.
      way->Remove();
      Publish(state);
      return;
    }
    Publish(state);
    // Renewed at half the lease, so that one lost renewal still leaves time for the next.
    const auto every = std::chrono::seconds(std::max<uint32_t>(lease_ / 2, 1));
    while (!WaitUntil(Clock::now() + every)) {
      PortMapping renewed;
      if (way->Open(port_, lease_, renewed)) {
        renewed.state = PortMapping::State::Mapped;
      } else {
        renewed.state = PortMapping::State::Refused;
        renewed.why = "the router stopped keeping the port open: " + renewed.why;
      }
      Publish(renewed);
    }
    way->Remove();
  }

  const uint16_t port_;
  const uint32_t lease_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  PortMapping state_;
  std::thread thread_;  // last: it starts once everything above is there
};

}  // namespace

namespace platform {

std::unique_ptr<PortMap> AskRouterForPort(uint16_t port, uint32_t lease_seconds) {
  return std::make_unique<RouterPortMap>(port, lease_seconds);
}

}  // namespace platform
}  // namespace tk
