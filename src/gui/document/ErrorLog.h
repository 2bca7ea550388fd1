#pragma once

// The program's error log: one memory text for the whole program, which the
// output browser shows under "Error Log".  Lines end with LF.  GUI thread only.
#include <string>

class CStream;

// The log stream, made empty on first use.
CStream& ErrorLogStream();
// What the log holds now.
std::string ErrorLogText();
