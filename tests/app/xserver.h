#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A private X server (Xvfb) for the tests that need a real X connection: it
// picks a free display number itself, so parallel runs cannot meet. The
// destructor kills it when it still runs. Tests skip where Xvfb is missing.
class TXServer {
 public:
  static bool Available();

  // Throws std::runtime_error when the server does not come up.
  TXServer();
  ~TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  // ":<number>", for DISPLAY.
  const std::string& Display() const { return FDisplay; }
  // Ends the server at once, as a crashed X session would.
  void Kill();

  // The top-level windows whose name is exactly name (xdotool).
  std::vector<uint32_t> FindWindows(const std::string& name) const;
  // Waits up to timeoutMs for one such window; 0 when none came.
  uint32_t WaitForWindow(const std::string& name, int timeoutMs) const;
  // Sends the window the close request another program would send
  // (WM_PROTOCOLS / WM_DELETE_WINDOW). Throws std::runtime_error.
  void RequestClose(uint32_t window) const;
  // Gives the window the keyboard focus and types the key (xdotool names).
  void PressKey(uint32_t window, const std::string& key) const;
  // Waits up to timeoutMs until the rectangle of the window (in its own
  // coordinates) holds a dark pixel, as drawn text does on a light field;
  // false when none came.
  bool WaitForDarkPixel(uint32_t window, int x, int y, int width, int height, int timeoutMs) const;

 private:
  std::string Run(const std::string& command) const;

  pid_t FPid = -1;
  std::string FDisplay;
};
