#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakedisplay.h"

// Fake displays on consecutive loopback addresses 127.0.0.<firstOctet + i> that share one port,
// as the window's one telnet client reaches every display on the same port. Port 0 picks a
// port that is free on all of them; 23 is the displays' real port.
class TDisplaySet {
 public:
  struct TSpec {
    TFakeDisplay::TMode Mode = TFakeDisplay::TMode::Accept;
    std::chrono::milliseconds Delay{};
    std::string Greeting{};
  };

  TDisplaySet(int firstOctet, std::vector<TSpec> specs, uint16_t port = 0) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      FDisplays.clear();
      try {
        uint16_t shared = port;
        for (size_t i = 0; i < specs.size(); ++i) {
          FDisplays.push_back(std::make_unique<TFakeDisplay>(
              specs[i].Mode, specs[i].Greeting, specs[i].Delay,
              "127.0.0." + std::to_string(firstOctet + static_cast<int>(i)), shared));
          shared = FDisplays.back()->Port();
        }
        FPort = shared;
        return;
      } catch (const std::runtime_error&) {
        // A picked port may be taken on a later address; a given one is not retried.
        if (port != 0) throw;
      }
    }
    throw std::runtime_error("no port free on every display address");
  }

  size_t Size() const { return FDisplays.size(); }
  uint16_t Port() const { return FPort; }
  TFakeDisplay& operator[](size_t i) { return *FDisplays.at(i); }
  std::string Address(size_t i) const { return FDisplays.at(i)->Address(); }
  // Every session of every display has ended.
  bool WaitAllEnded(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    for (auto& display : FDisplays)
      if (!display->WaitAllClosed(display->Sessions().size(), timeout)) return false;
    return true;
  }

 private:
  std::vector<std::unique_ptr<TFakeDisplay>> FDisplays;
  uint16_t FPort = 0;
};
