/*
 * Finds a molecule's row by a linear search that skips null rows and turns the 0-based index into
 * a 1-based row.
 */
#include "core/formula/SheetDocument.h"

#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"

int CSheetDocument::FindSheetRow(const std::string& entryName) const
{
    const int rows = SheetRowCount();
    for (int index = 0; index < rows; ++index) {
        const CMolecule* pMolecule = SheetRowMolecule(index);
        if (pMolecule != nullptr && EqualsNoCase(pMolecule->GetPath(), entryName))
            return index + 1;
    }
    return 0;
}
