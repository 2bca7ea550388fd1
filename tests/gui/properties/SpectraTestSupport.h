#pragma once

// The spectra panel's tests: a session of their own, a stand-in main window
// that refreshes the panel as the program's does and counts animation
// restarts, water molecules with vibrational modes, and a look-up of the
// curves of the document's plots.
#include "GuiTestSupport.h"
#include "NullDocumentWindow.h"
#include "XyzText.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/SpectraPanel.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

inline const char* const kSpectraWaterXyz = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

class CSpectraWindow : public CNullDocumentWindow
{
public:
    void RefreshSpectraPanel() override
    {
        if (m_pPanel != nullptr)
            m_pPanel->UpdateSpectra();
    }
    void RestartAnimation() override { ++m_restarts; }

    CSpectraPanel* m_pPanel = nullptr;
    int m_restarts = 0;
};

// One vibration of a test molecule.
struct CTestMode
{
    std::string m_name; // the frequency as text
    std::string m_label;
    double m_intensity;
};

class CSpectraFixture : public ::testing::Test
{
protected:
    CSpectraFixture()
    {
        g_pSession = &m_session;
        CQuorSession::SetMainWindow(&m_window);
        m_window.m_pPanel = &m_panel;
    }
    ~CSpectraFixture() override
    {
        CloseAllDiscarding(m_session);
        CQuorSession::SetMainWindow(nullptr);
        g_pSession = nullptr;
    }

    // A new current document of `count` water molecules; the first in focus.
    CQuorDoc& Document(int count = 1)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (int i = 0; i < count; ++i)
            ReadXyz(*pDocument->NewMolecule(-1, "", i == 0), kSpectraWaterXyz);
        m_session.SetCurrent(pDocument);
        return *pDocument;
    }

    CQuorDoc& Current() { return *CQuorSession::CurrentDocument(); }
    CMolecule& Focus() { return *Current().GetFocus(); }

    // Gives the molecule the modes; with vectors, mode m moves atom a by
    // (m, a + 1, 0) and entry 0 holds the rest positions.
    static void AddModes(CMolecule& molecule, const std::vector<CTestMode>& modes, bool vectors)
    {
        CModeList& list = molecule.m_geometry.m_modes;
        list.Clear();
        list.Add("Equilibrium", "");
        const int atoms = molecule.NumberOfAtoms();
        std::vector<CVector> rest;
        for (int a = 0; a < atoms; ++a) {
            double xyz[3];
            molecule.GetAtomPosition(a, xyz);
            rest.push_back({xyz[0], xyz[1], xyz[2]});
        }
        if (vectors)
            list.SetDisplacements(0, rest);
        for (size_t m = 0; m < modes.size(); ++m) {
            list.Add(modes[m].m_name, modes[m].m_label);
            list.SetIntensity(m + 1, modes[m].m_intensity);
            std::vector<CVector> shift;
            for (int a = 0; a < atoms; ++a)
                shift.push_back({static_cast<double>(m + 1), static_cast<double>(a + 1), 0.0});
            if (vectors)
                list.SetDisplacements(m + 1, shift);
        }
    }

    // The curves of the document's plots, plot by plot, as their columns.
    std::vector<std::vector<std::string>> PlotCurves()
    {
        std::vector<std::vector<std::string>> plots;
        for (const auto& pPlot : Current().m_charts.m_plots) {
            plots.emplace_back();
            for (CEntity* pChild : pPlot->Children())
                plots.back().push_back(static_cast<CPlotCurve*>(pChild)->m_data.m_name);
        }
        return plots;
    }

    CConfigHomeGuard m_config;
    CSpectraWindow m_window;
    CSpectraPanel m_panel{nullptr};
    CQuorSession m_session;
};

inline double NaN()
{
    return std::numeric_limits<double>::quiet_NaN();
}
