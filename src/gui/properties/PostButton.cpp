/*
 * Builds the small icon buttons that post values and turns a value of one picked object into a
 * sheet column. A page first gets its object from SinglePickOfClass, then hands the object's name
 * to PostObjectColumn, which leaves adding the column to the document.
 */
#include "gui/properties/PostButton.h"

#include "core/model/Entity.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Quote.h"
#include "gui/document/QuorDoc.h"

#include <QAction>
#include <QIcon>
#include <QWidget>

namespace {

constexpr const char* kPostIcon = ":/images/post_22.png";
constexpr int kPostIconSize = 20;

} // namespace

QToolButton* MakePostButton(const QString& name, QWidget* pParent)
{
    auto* pAction = new QAction(QIcon(kPostIcon), name, pParent);
    auto* pButton = new QToolButton(pParent);
    pButton->setDefaultAction(pAction);
    pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pButton->setIconSize(QSize(kPostIconSize, kPostIconSize));
    pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pButton;
}

CEntity* SinglePickOfClass(const CQuorDoc& document, uint64_t classWord)
{
    const CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr || pFocus->NumberOfPicks() != 1)
        return nullptr;
    CEntity* pPicked = pFocus->LastPicked();
    if (pPicked == nullptr || !pPicked->IsClass(classWord))
        return nullptr;
    return pPicked;
}

void PostObjectColumn(CQuorDoc& document, const std::string& quantity, const std::string& function,
                      const std::string& objectName, bool keepWidth)
{
    // For the quantity "Mulliken", the function "mulliken" and an object named C1, the title is
    // "Mulliken(C1)" and the formula "=@mulliken(C1)".
    const std::string title = quantity + "(" + objectName + ")";
    const std::string formula = "=@" + function + "(" + QuoteIfNeeded(objectName) + ")";
    document.PostColumn(title, formula, keepWidth);
}
