#include "tests/app/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

const char kXvfb[] = "/usr/bin/Xvfb";
const char kXdotool[] = "/usr/bin/xdotool";

// The 0 passed to xcb_intern_atom asks the server to create the atom if it does not exist yet. The
// reply is allocated with malloc, hence std::free.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  if (!reply) throw std::runtime_error(std::string("no atom ") + name);
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

bool TXServer::Available() {
  return ::access(kXvfb, X_OK) == 0 && ::access(kXdotool, X_OK) == 0;
}

TXServer::TXServer() {
  int fds[2];
  // Both ends close on exec; the child clears that flag on the write end alone, so Xvfb inherits
  // just this one.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string fd = std::to_string(fds[1]);
  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    ::fcntl(fds[1], F_SETFD, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
            "800x600x24", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // The number may come in pieces, so reading goes on until the newline: "99\n" becomes ":99". If
  // the child dies, its write end closes and read returns 0, which ends the loop. The 20 seconds
  // apply to each poll.
  while (number.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) > 0) {
    char chunk[16];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    number.append(chunk, size_t(n));
  }
  ::close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    // The destructor does not run when a constructor throws, so the child must be ended here.
    Kill();
    throw std::runtime_error("Xvfb did not start");
  }
  FDisplay = ":" + number.substr(0, number.find('\n'));
}

TXServer::~TXServer() {
  Kill();
}

void TXServer::Kill() {
  // kill with 0 or -1 would signal whole groups of processes. It also makes a second Kill do
  // nothing.
  if (FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  FPid = -1;
}

std::string TXServer::Run(const std::string& command) const {
  const std::string line = "DISPLAY=" + FDisplay + " " + command + " 2>/dev/null";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::string out;
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  ::pclose(pipe);
  return out;
}

std::vector<uint32_t> TXServer::FindWindows(const std::string& name) const {
  // The anchors turn xdotool's pattern search into a match of the whole name.
  std::istringstream ids(
      Run(std::string(kXdotool) + " search --onlyvisible --name '^" + name + "$'"));
  std::vector<uint32_t> windows;
  unsigned long id;
  while (ids >> id) windows.push_back(uint32_t(id));
  return windows;
}

uint32_t TXServer::WaitForWindow(const std::string& name, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches at least once, even with a timeout of 0.
  do {
    const std::vector<uint32_t> windows = FindWindows(name);
    if (!windows.empty()) return windows.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

void TXServer::RequestClose(uint32_t window) const {
  xcb_connection_t* connection = xcb_connect(FDisplay.c_str(), nullptr);
  // xcb_connect returns an object even on failure, and that must be disconnected too.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    throw std::runtime_error("cannot connect to " + FDisplay);
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom(connection, "WM_PROTOCOLS");
  message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the event goes to the client that created the window. Checking the
  // request waits for the server, so it is processed before the disconnect.
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                         reinterpret_cast<const char*>(&message)));
  xcb_disconnect(connection);
  if (error) {
    std::free(error);
    throw std::runtime_error("the close request was not sent");
  }
}

void TXServer::PressKey(uint32_t window, const std::string& key) const {
  Run(std::string(kXdotool) + " windowfocus --sync " + std::to_string(window) + " key " + key);
}

bool TXServer::WaitForDarkPixel(uint32_t window, int x, int y, int width, int height,
                                int timeoutMs) const {
  xcb_connection_t* connection = xcb_connect(FDisplay.c_str(), nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    throw std::runtime_error("cannot connect to " + FDisplay);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool dark = false;
  do {
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x),
                                          int16_t(y), uint16_t(width), uint16_t(height), ~0u),
                            nullptr);
    if (image) {
      // The server's 24-bit screen: four bytes a pixel, blue, green, red, unused.
      const uint8_t* pixels = xcb_get_image_data(image);
      const int length = xcb_get_image_data_length(image);
      for (int i = 0; i + 3 < length && !dark; i += 4)
        dark = pixels[i] < 96 && pixels[i + 1] < 96 && pixels[i + 2] < 96;
      std::free(image);
    }
    if (!dark) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (!dark && std::chrono::steady_clock::now() < deadline);
  xcb_disconnect(connection);
  return dark;
}
