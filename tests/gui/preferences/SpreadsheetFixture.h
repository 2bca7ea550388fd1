/*
 * Builds the surroundings that the spreadsheet tests share and reads results back as plain
 * strings. The constructor publishes the fixture's session through the global pointer; Document
 * then makes documents in that session, and the destructor closes them before the pointer is
 * cleared. The static readers take titles, labels and rules straight from the document, so a test
 * can compare what was stored with what the table shows.
 */
#pragma once

// Documents for the spreadsheet window's tests: a session of its own and
// molecules M0001, M0002, ... with energies, sheet titles, summary rows and
// fits as each test needs them.
#include "GuiTestSupport.h"
#include "XyzText.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Regression.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QColor>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline const char* const kSpreadsheetWaterXyz = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

class CSpreadsheetFixture : public ::testing::Test
{
protected:
    CSpreadsheetFixture() { g_pSession = &m_session; }
    ~CSpreadsheetFixture() override
    {
        // By now the test's local widgets and the members of derived fixtures are gone, while the
        // session is still alive and published. The pointer is cleared only after the documents
        // have closed.
        EXPECT_TRUE(CloseAllDiscarding(m_session));
        g_pSession = nullptr;
    }

    // Molecules with these energies (hartree; NaN: none), the first one in
    // focus, each a water molecule.
    CQuorDoc& Document(const std::vector<double>& energies)
    {
        CQuorDoc& document = *m_session.NewEmptyDocument();
        for (size_t i = 0; i < energies.size(); ++i) {
            CMolecule* pMolecule = document.NewMolecule(-1, "", i == 0);
            ReadXyz(*pMolecule, kSpreadsheetWaterXyz);
            // NaN is the one value that differs from itself, so this test skips it and sets no
            // energy.
            if (energies[i] == energies[i])
                pMolecule->m_geometry.m_energies = {energies[i]};
        }
        return document;
    }

    static void AddFit(CQuorDoc& document, const std::string& name, const std::string& dependent,
                       const std::vector<std::string>& variables)
    {
        auto pFit = std::make_unique<CRegression>(name, 0);
        pFit->m_dependent.m_name = dependent;
        for (const std::string& variable : variables)
            (void)pFit->AddVariable(variable);
        // The document's list takes the fit over; the order of the calls is the order of the list.
        document.m_charts.m_regressions.push_back(std::move(pFit));
    }

    static std::vector<std::string> Titles(const CQuorDoc& document)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < document.m_sheet.m_titles.Count(); ++i)
            titles.push_back(document.m_sheet.m_titles.GetKey(i));
        return titles;
    }

    static std::vector<std::string> Labels(const CQuorDoc& document)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < document.m_sheet.m_labels.Count(); ++i)
            labels.push_back(document.m_sheet.m_labels.GetKey(i));
        return labels;
    }

    static std::vector<std::string> MoleculeLabels(const CQuorDoc& document)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < document.MoleculeCount(); ++i)
            labels.push_back(document.GetMolecule(i)->GetPath());
        return labels;
    }

    static std::string RuleOf(const CMolecule& molecule, const std::string& column)
    {
        // A null pointer cannot become a string, and the substitute keeps a molecule without a
        // rule apart from one whose rule is a bare equals sign.
        const char* pRule = molecule.m_rules.FindRule(column);
        return pRule != nullptr ? pRule : "(none)";
    }

    // A colour as "r,g,b", or "none" for no colour.
    static std::string ColourText(const QVariant& value)
    {
        // Without this an absent colour would read as 0,0,0, the same as black.
        if (!value.isValid())
            return "none";
        const QColor colour = value.value<QColor>();
        return std::to_string(colour.red()) + "," + std::to_string(colour.green()) + "," +
               std::to_string(colour.blue());
    }

    // Declared before the session, so it is built first and destroyed last, and the session lives
    // wholly inside it.
    CConfigHomeGuard m_config;
    CQuorSession m_session;
};
