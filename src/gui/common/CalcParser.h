#pragma once

// The keyword parser over a molecule's calculation settings: the keyword line
// taken apart into task, method, basis set and the remaining options, and
// built again from them.
#include "core/model/Calculations.h"

#include <string>
#include <vector>

class CCalcParser
{
public:
    // Task, method and basis from the keyword line; every other token stays
    // as an option in line order.  Parts the line lacks keep their values.
    void ParseKeywords();
    // " task method basis options... " with one blank between the tokens.
    std::string BuildKeywords() const;

    CCalculations m_calculations;
    std::string m_task = "OPT";
    std::string m_method = "HF";
    std::string m_basis = "3-21G(*)";
    std::vector<std::string> m_options;
};
