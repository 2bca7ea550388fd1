#pragma once

#include <string>

// The force field and run settings a keyword line asks for.
struct CMmKeywords
{
    enum class Field
    {
        Mmff94,
        Mmff94s,
        Uff,
    };

    Field m_field = Field::Mmff94;
    double m_dielectric = 1.0;
    bool m_evaluateOnly = false; // DO_PROPARC
    int m_maxCycles = 2000;
    int m_printEvery = 0; // 0: no summary lines
    // The word that chose a stand-in field ("SYBYL" for UFF), for the log.
    std::string m_substituted;
    // "MMFFAQ", when it chose the dielectric constant.
    std::string m_aqueous;

    // Reads the words of the line in order; unknown words are ignored.
    static CMmKeywords Parse(const std::string& line);
};
