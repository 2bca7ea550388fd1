#pragma once

// A molecule's calculation as an engine run: the keyword line translated
// through the table of the keys the engines know (core/model/EngineKeywords),
// and the engine input texts written from it.
#include "core/calcsettings/EngineKeywords.h"

#include <string>
#include <vector>

// One atom of the engine input: atomic number and position in Angstrom.
struct CEngineAtom
{
    int m_element = 0;
    double m_xyz[3] = {0, 0, 0};
};

// The input file's text; `title` is one line of printable text.
std::string MopacInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                       const std::string& title);
std::string NwchemInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                        const std::string& title);
// The minimiser library's keyword line of a force-field job: its force-field
// word, and an energy without moving the atoms for a single point.
std::string ForceFieldKeys(const CEngineJob& job);
