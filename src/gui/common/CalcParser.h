#pragma once

// The calculation keyword line in structured form: task, theory, basis and
// every option as fields, built into a line (BuildKeywords) and parsed back
// (ParseKeywords).  The one statement of the line's grammar.
#include "core/calcsettings/Calculations.h"

#include <cstdint>
#include <string>

class CCalcParser : public CCalculations
{
public:
    // The base's defaults, then the parser's (SetDefaults).
    CCalcParser();

    // Task "OPT", theory "HF", basis "3-21G(*)", charge 0, multiplicity 1,
    // no second text, capabilities 0, every text and flag empty,
    // generate 1, max matches 1, min score 0.7, symmetry 1, options
    // cleared.  The keyword line stays as it is.
    void SetDefaults();

    // The keyword line of the fields: tokens each followed by one blank,
    // no leading blank.  The parser's own line is not changed.  The task
    // must be one of the eight tasks.
    std::string BuildKeywords() const;
    // Resets the fields (charge, multiplicity, second text, alignment
    // entries and options stay), upper-cases and trims the parser's own
    // line in place and parses it into the fields.  Never fails: what it
    // does not know goes to the free options.
    void ParseKeywords();
    // The options group as keywords ("HESSIAN=...", "WF=...", ..., "RESTART=%d").
    std::string OptionKeywords() const;

    std::string m_state;         // ESTATE=
    std::string m_task = "OPT";
    std::string m_preOpt;        // "", "OPT" or a FINDBEST token
    std::string m_preOptFamily;  // "MECH", "SEMI", "HF" or ""
    std::string m_preOptLevel;   // PREOPT=
    std::string m_confsExamined; // CONFSEXAMINED=
    std::string m_confsKept;     // CONFSKEPT=
    int32_t m_generate = 1;      // 0 writes NOGENERATE
    int32_t m_maxMatches = 1;
    double m_minScore = 0.7;
    int32_t m_constrain = 0;
    int32_t m_partial = 0;
    int32_t m_uvVis = 0;
    int32_t m_frequencies = 0;
    int32_t m_nmr = 0;
    int32_t m_irc = 0;
    int32_t m_printOrbitals = 0;
    int32_t m_thermodynamics = 0;
    int32_t m_printFrequencies = 0;
    int32_t m_population = 0;
    std::string m_extraOptions; // free options, written at the end unchanged
    int32_t m_converge = 0;
    int32_t m_symmetry = 1;      // 0 writes NOSYMTRY
    int32_t m_dualBasis = 0;
    int32_t m_standardECP = 0;
    int32_t m_energyOnly = 0;    // 1 implied by the theory, 2 ONLYENERGY
    int32_t m_alignStructures = 0;

private:
    void ResetFields();
    // Applies the rules to one token; false when it goes to the free options.
    bool ParseToken(const std::string& token);
    bool ParseFlag(const std::string& token, const std::string& key, const std::string& value);
    void FinishParse();
    // Whether the free options hold a token with this key.
    bool ExtraHolds(const std::string& key) const;
    void AppendFlags(std::string& line) const;
};
