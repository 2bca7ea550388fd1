#include "gui/common/CalcParser.h"

#include "core/model/Keywords.h"

#include <sstream>

namespace {

std::string KeyOf(const std::string& token)
{
    return token.substr(0, token.find('='));
}

} // namespace

void CCalcParser::ParseKeywords()
{
    m_options.clear();
    std::istringstream tokens(m_calculations.KeywordLine());
    std::string token;
    while (tokens >> token) {
        const std::string key = KeyOf(token);
        if (IsTaskKeyword(key))
            m_task = token;
        else if (IsTheoryKeyword(key))
            m_method = token;
        else if (IsBasisKeyword(key)) // force fields and semi-empirical methods too
            m_basis = token;
        else
            m_options.push_back(token);
    }
}

std::string CCalcParser::BuildKeywords() const
{
    std::string line = " " + m_task + " " + m_method + " " + m_basis + " ";
    for (const std::string& option : m_options)
        line += option + " ";
    return line;
}
