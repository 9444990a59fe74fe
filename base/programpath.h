#pragma once

#include <string>

// Full path of the running program file as the kernel named it at the first
// call (/proc/self/exe), kept for the rest of the run: replacing or removing
// the program file later (an upgrade renames a new file over it) changes
// nothing. Empty when it cannot be read. The first call should come from the
// program entry before any other thread starts; later calls only read.
const std::string& ProgramFilePath();
