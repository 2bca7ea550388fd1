#pragma once

// The property page of one picked attachment point of the combinatorial
// builder: its substituents in a list where they are pasted, deleted and
// relabelled, and the current one in a 3-D preview where a click chooses the
// bond it attaches through.
#include "gui/properties/PropertyLevel.h"

#include <string>

class CContentList;
class CPropertySuperLevelFragment3D;

class CPropertySuperLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertySuperLevel();

    // Shows the one picked attachment point's substituents, the first current;
    // otherwise the page keeps what it showed.
    void Update() override;
    // The preview shows the list's current substituent, or nothing.
    void ShowCurrentSubstituent();

    CPropertySuperLevelFragment3D* Preview() const { return m_pPreview; }
    CContentList* List() const { return m_pList; }

public slots:
    void cycle3DAttachment(const std::string& name);
    void contentListCurrentRowChanged(int row);
    void contentListContentChanged();

private:
    // The substituents changed: the focus molecule must be saved.
    static void MarkEdited();

    CPropertySuperLevelFragment3D* m_pPreview = nullptr;
    CContentList* m_pList = nullptr;
};
