#pragma once

// The post road of the property pages.  A post button beside a shown value
// adds a spreadsheet column whose formula computes that value for every
// molecule of the document.  The button's action text names the value, so
// one slot of a page tells its buttons apart by the action that reaches it.
#include <QString>
#include <QToolButton>

#include <cstdint>
#include <string>

class CEntity;
class CQuorDoc;
class QWidget;

// An icon-only button of 20 by 20 pixels whose default action, parented to
// the parent, carries the name; connect its triggered(QAction*) signal.
QToolButton* MakePostButton(const QString& name, QWidget* pParent);

// The one picked object of the document's focus molecule when it is of the
// class (the whole word compared); null without a focus molecule, without a
// pick, with several picks or for an object of another class.
CEntity* SinglePickOfClass(const CQuorDoc& document, uint64_t classWord);

// Posts a value of one object: the title "quantity(name)" with the raw name
// and the formula "=@function(name)" with the name quoted when it is not one
// plain token.
void PostObjectColumn(CQuorDoc& document, const std::string& quantity, const std::string& function,
                      const std::string& objectName, bool keepWidth = false);
