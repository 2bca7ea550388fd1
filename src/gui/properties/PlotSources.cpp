/*
 * Turns the current document's data into the names the plot forms offer, and finds the chart
 * object being edited. Names cross between the model's Latin-1 strings and Qt's through ModelText
 * and ModelString. Nothing is cached: each call reads the document, its focus molecule or the
 * preferences afresh.
 */
#include "gui/properties/PlotSources.h"

#include "core/model/Entity.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QListWidget>
#include <QSet>

#include <string>
#include <vector>

QString ModelText(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ModelString(const QString& text)
{
    // Characters outside Latin-1 do not survive this conversion.
    return text.toLatin1().toStdString();
}

QStringList ColumnTitles(const CQuorDoc& document)
{
    QStringList titles;
    const CCellList& list = document.m_sheet.m_titles;
    for (int i = 0; i < list.Count(); ++i)
        titles.append(ModelText(list.GetKey(i)));
    return titles;
}

QStringList PropertyArrayKeys(const CQuorDoc& document)
{
    QStringList keys;
    const CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr)
        return keys;
    std::vector<std::string> names;
    pFocus->m_properties.ListArrayKeys(names);
    for (const std::string& name : names)
        keys.append(ModelText(name));
    return keys;
}

bool LoadPropertiesOn()
{
    return GetPreferences().m_loadProperties != 0;
}

// The first occurrence keeps its place: A, B, A, C becomes A, B, C.
QStringList WithoutRepeats(const QStringList& texts)
{
    QStringList kept;
    QSet<QString> seen;
    kept.reserve(texts.size());
    for (const QString& text : texts)
        if (!seen.contains(text)) {
            seen.insert(text);
            kept.append(text);
        }
    return kept;
}

int ExactIndex(const QComboBox& combo, const QString& text)
{
    return combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

int ExactRow(const QListWidget& list, const QString& text)
{
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text() == text)
            return row;
    return -1;
}

void SelectSource(QComboBox& combo, const QString& name)
{
    if (name.isEmpty()) {
        combo.setCurrentIndex(0);
        return;
    }
    // Item 0 stands for the empty name, so a name equal to its text is a
    // column of that name, looked for after it.
    int index = -1;
    // With the items "Molecule" and "Mass", the name "Mass" selects item 1, while the name
    // "Molecule" finds no match after item 0 and is appended as item 2.
    for (int i = 1; i < combo.count() && index < 0; ++i)
        if (combo.itemText(i) == name)
            index = i;
    if (index < 0) {
        combo.addItem(name);
        index = combo.count() - 1;
    }
    combo.setCurrentIndex(index);
}

CEntity* SinglePickOfClass(uint64_t classWord, CQuorDoc** ppDocument)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return nullptr;
    CMolecule& focus = *pDocument->GetFocus();
    CEntity* pPicked = focus.LastPicked();
    // The last pick counts only when it is also the sole one; with two picks there is no single
    // object to edit.
    if (pPicked == nullptr || focus.NumberOfPicks() != 1 || !pPicked->IsClass(classWord))
        return nullptr;
    // Written only on success, so the caller's pointer keeps its old value whenever null is
    // returned.
    if (ppDocument != nullptr)
        *ppDocument = pDocument;
    return pPicked;
}
