#pragma once

#include <exception>
#include <functional>
#include <string>

class TForm1;

// A step run after Form1 has been made and before the run starts; tests put
// a failure or a close request there. The program itself passes none.
using TStartupStep = std::function<void(TForm1& form)>;

// The program: creates the application object and Form1 and runs the
// message loop. Returns the exit code: 0 after the orderly end, 1 after a
// failed start-up (reported in the "Application Error" box; the window is
// not shown and OnDestroy does not run). Where no display can be opened, or
// the end of the session cannot be watched (too few file descriptors), it
// writes one line to stderr and ends with code 1, before any window.
//
// Qt is given argv[0] alone, so no command-line option reaches it; its
// environment variables still work. SIGPIPE is ignored from the first
// statement on, and closed standard descriptors get /dev/null. Then, before
// anything can fail, SIGTERM, SIGINT and SIGHUP are caught for the rest of
// the process (SIGINT and SIGHUP stay ignored where the process started with
// them ignored): they close the window like its close box; an open box
// closes as its OK would, and a box of the way out becomes a line on stderr.
// When the X connection breaks once the loop runs, the settings are saved as
// at the orderly end, one line on stderr says how that went, and the process
// ends with code 0.
int VellxnetMain(int argc, char** argv, const TStartupStep& startupStep = {});

// The text of the start-up failure box: "Exception <class> in module
// <module> at <address>." and a line break, the message with "." appended
// unless it is empty or ends with ".", and a final line break.
std::string StartupErrorText(const std::string& className, const std::string& module,
                             const void* address, const std::string& message);
