#pragma once

// The property panel's tests: a session of their own, a stand-in main window
// that refreshes a shown panel as the program's does and counts the refreshes
// it was asked for, documents read from small XYZ texts, and entities of any
// class word to pick.
#include "GuiTestSupport.h"
#include "NullDocumentWindow.h"
#include "XyzText.h"
#include "core/model/Entity.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PropertyPanel.h"

#include <QImage>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Water at the origin.
inline const char* const kWaterXyz = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

class CPanelWindow : public CNullDocumentWindow
{
public:
    void UpdateMenus() override { ++m_mainWindowUpdates; }
    void RefreshPropertyPanel() override
    {
        if (m_pPanel != nullptr)
            m_pPanel->UpdatePropertyPanel();
    }

    CPropertyPanel* m_pPanel = nullptr;
    int m_mainWindowUpdates = 0; // CQuorDoc::UpdateMainWindow calls
};

// An entity of the class word, for the pick stack only (it belongs to no
// molecule).
class CClassedEntity : public CEntity
{
public:
    CClassedEntity(uint64_t classWord, const std::string& name) : CEntity(name, 0)
    {
        m_class = classWord;
    }
};

class CPropertyPanelFixture : public ::testing::Test
{
protected:
    CPropertyPanelFixture()
    {
        g_pSession = &m_session;
        CQuorSession::SetMainWindow(&m_window);
        m_window.m_pPanel = &m_panel;
    }
    ~CPropertyPanelFixture() override
    {
        for (int i = 0; i < m_session.Count(); ++i)
            for (int j = 0; j < m_session.GetDocument(i)->MoleculeCount(); ++j)
                m_session.GetDocument(i)->GetMolecule(j)->SetPicks({});
        CloseAllDiscarding(m_session);
        CQuorSession::SetMainWindow(nullptr);
        g_pSession = nullptr;
    }

    // A new current document of the molecules; the first is in focus.
    CQuorDoc& Document(const std::vector<std::string>& xyzTexts)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (size_t i = 0; i < xyzTexts.size(); ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            ReadXyz(*pMolecule, xyzTexts[i]);
        }
        m_session.SetCurrent(pDocument);
        return *pDocument;
    }

    CMolecule& Focus() { return *CQuorSession::CurrentDocument()->GetFocus(); }

    // Picks the entities of the focus molecule, in order, and refreshes.
    void Pick(const std::vector<CEntity*>& entities)
    {
        Focus().SetPicks(entities);
        m_panel.UpdatePropertyPanel();
    }

    std::string Title() const { return m_panel.windowTitle().toStdString(); }
    QWidget* CurrentPage() const { return m_panel.PageStack()->currentWidget(); }

    CConfigHomeGuard m_config;
    std::vector<std::unique_ptr<CClassedEntity>> m_entities;
    CPanelWindow m_window;
    CPropertyPanel m_panel{nullptr};
    CQuorSession m_session;
};
