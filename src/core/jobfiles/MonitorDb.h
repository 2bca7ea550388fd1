#pragma once

// Reading the job monitor's database file (in the job directory, under the
// monitor's lock) as text, line by line.
#include <string>

constexpr int kMonitorDbNoMemory = 605;
constexpr int kMonitorDbShortRead = 603;

// The whole file at the descriptor, from its start: 0, 605 no memory, 603
// short read, or the system's error number.
int inhale_mondb(int descriptor, std::string& text);
// Copies the text up to the next line feed (not kept) into line and moves
// the cursor past it; the line's length, or -1 at the end of the text.
int NextLine(const char*& cursor, std::string& line);
// Prints the database to standard output between "dumping current db..."
// and "<<END>>".
void DumpMonitorDb(int descriptor);
