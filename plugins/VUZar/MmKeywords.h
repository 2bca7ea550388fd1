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
    // A conformer search (SLCONFANAL) and its settings.
    bool m_conformerSearch = false;
    bool m_usePharmacophore = false; // USEPHARMACAPHORE=1
    bool m_useTemplate = false;      // USESTRUCTTEMPLATE=1
    bool m_matchEnantiomer = false;
    int m_maxMatches = 1; // 0 or less: all
    double m_minScore = 0.7;
    int m_conformers = 10; // NCONF=n
    // A conformer analysis (CONFANAL): NCONF conformers examined, the
    // CONFSKEPT lowest distinct ones kept (0: all).
    bool m_conformerAnalysis = false;
    int m_conformersKept = 0;
    // The word that chose a stand-in field ("SYBYL" for UFF), for the log.
    std::string m_substituted;
    // "MMFFAQ", when it chose the dielectric constant.
    std::string m_aqueous;

    // Reads the words of the line in order; unknown words are ignored.
    static CMmKeywords Parse(const std::string& line);
};
