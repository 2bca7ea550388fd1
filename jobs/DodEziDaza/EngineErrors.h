#pragma once

// The engines' own words on why a run failed, read from their outputs.
#include <string>
#include <vector>

// The lines in which the engine gives its reason: NWChem's error banner (the
// text between two full-width rules that the next banner follows, without the
// value printed after it),
// MOPAC's box of error and termination messages (without "JOB ENDED
// NORMALLY").  Empty when the output holds none.
std::vector<std::string> EngineErrorLines(const std::string& output, bool mopac);

// The lines as one text for a job message, "; " between them.
std::string JoinErrorLines(const std::vector<std::string>& lines);

// MOPAC writes this as the last line of every output it finishes.
bool IsWholeMopacOutput(const std::string& output);
