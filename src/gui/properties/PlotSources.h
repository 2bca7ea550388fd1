#pragma once

// What the plot pages and the plots dialog share: the data sources they
// offer (the sheet's column titles and the focus molecule's property arrays)
// and the chart object they edit (the single pick of the focus molecule).
#include <QStringList>

#include <cstdint>

class CEntity;
class CQuorDoc;
class QComboBox;
class QListWidget;

// The keys of the sheet's "Titles" list, in list order.
QStringList ColumnTitles(const CQuorDoc& document);
// The focus molecule's property keys holding at least two values, in key
// order; empty without a focus molecule.
QStringList PropertyArrayKeys(const CQuorDoc& document);
// Whether the "LoadProperties" preference offers property arrays.
bool LoadPropertiesOn();

// The texts in order without repeats (compared exactly, case-sensitive).
QStringList WithoutRepeats(const QStringList& texts);
// The index of the exact text, -1 when absent.
int ExactIndex(const QComboBox& combo, const QString& text);
int ExactRow(const QListWidget& list, const QString& text);

// Makes the item of the name current, the empty name standing for item 0;
// a name that is not an item is appended first.
void SelectSource(QComboBox& combo, const QString& name);

// The current document's focus molecule's only pick when its class word is
// exactly classWord; null otherwise.  The document is written when not null.
// Callers check the object's type as well (dynamic_cast): a class word alone
// does not make an object a chart object.
CEntity* SinglePickOfClass(uint64_t classWord, CQuorDoc** ppDocument = nullptr);

// Latin-1 texts of the model.
QString ModelText(const std::string& text);
std::string ModelString(const QString& text);
