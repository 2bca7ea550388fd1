// The formula functions that identify the row's molecule and count simple
// descriptors: its name and CAS number from the database of known compounds,
// its SMILES, InChI and formula, its point group, functional-group profile,
// feature counts, the name of a chosen substituent, an embedded file and a
// stored similarity score.  Only feature perception may change the molecule:
// it adds the features, which later calls count again.
#include "core/formula/FormulaEvaluator.h"

#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/NameLookup.h"
#include "core/records/Binary.h"
#include "core/storage/MsgStack.h"
#include "core/tools/SymLibrary.h"

#include <array>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kDefaultImage = "Thumbnail.png";
constexpr const char* kUnnamedSubstituent = "<undefined>";

struct CFeatureKind
{
    const char* name;
    uint32_t mask;
};

constexpr std::array<CFeatureKind, 4> kFeatureKinds = {{
    {"HBD", 0x10},
    {"HBA", 0x1},
    {"POS", 0x40000},
    {"NEG", 0x80000},
}};

// The compound's name in the registered database; empty when the database
// does not know it or none is registered.
std::string LookupName(const std::string& smiles, uint32_t& cas)
{
    cas = 0;
    std::string name;
    const CNameLookup* pLookup = RegisteredNameLookup();
    if (pLookup == nullptr || smiles.empty() || !pLookup->LookupName(smiles, name, cas)) {
        cas = 0;
        return {};
    }
    return name;
}

std::string NameOfMolecule(CMolecule& molecule, uint32_t& cas)
{
    std::string smiles;
    // Above the SMILES size limit there is nothing to look up.
    if (molecule.GetSmiles(smiles) != 0)
        smiles.clear();
    return LookupName(smiles, cas);
}

// The registry number with its check digit last: 50000 is "50-00-0".
std::string CasText(uint32_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u-%02u-%u", number / 1000, (number / 10) % 100, number % 10);
    return text;
}

void MakeAsciiUpper(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

int CFormulaEvaluator::ChooseMolecule(CMolecule*& pMolecule)
{
    pMolecule = m_pMolecule;
    if (*m_pCursor != '(')
        return P_OK;
    std::string entry;
    const int code = ParseParenName(entry);
    if (code != P_OK)
        return code;
    pMolecule = FindMolecule(entry);
    return pMolecule != nullptr ? P_OK : P_DOMAIN;
}

int CFormulaEvaluator::Name(CValue& value)
{
    CMolecule* pMolecule = nullptr;
    const int code = ChooseMolecule(pMolecule);
    if (code != P_OK)
        return code;
    uint32_t cas = 0;
    return value.SetString(NameOfMolecule(*pMolecule, cas));
}

int CFormulaEvaluator::Cas(CValue& value)
{
    uint32_t cas = 0;
    NameOfMolecule(*m_pMolecule, cas);
    return value.SetString(cas != 0 ? CasText(cas) : std::string());
}

int CFormulaEvaluator::Smiles(CValue& value)
{
    CMolecule* pMolecule = nullptr;
    int code = ChooseMolecule(pMolecule);
    if (code != P_OK)
        return code;
    std::string smiles;
    code = pMolecule->GetSmiles(smiles);
    return code != P_OK ? code : value.SetString(smiles);
}

int CFormulaEvaluator::InChI(CValue& value)
{
    CMolecule* pMolecule = nullptr;
    const int code = ChooseMolecule(pMolecule);
    return code != P_OK ? code : value.SetString(pMolecule->GetInChI());
}

int CFormulaEvaluator::Formula(CValue& value)
{
    return value.SetString(m_pMolecule->GetFormula(0));
}

int CFormulaEvaluator::Sym(CValue& value)
{
    // The library's reasons for an empty answer are not shown in a cell.
    CMsgStack dropped;
    return value.SetString(CSymLibrary::Instance().PointGroup(m_pMolecule->m_geometry, dropped));
}

int CFormulaEvaluator::Profile(CValue& value)
{
    CMolecule* pMolecule = nullptr;
    const int code = ChooseMolecule(pMolecule);
    if (code != P_OK)
        return code;
    const uint64_t set2 = pMolecule->GetFunctionalGroups(2);
    const uint64_t set1 = pMolecule->GetFunctionalGroups(1);
    const uint64_t set0 = pMolecule->GetFunctionalGroups(0);
    char text[64];
    std::snprintf(text, sizeof text, "%016" PRIx64 "-%016" PRIx64 "-%016" PRIx64, set2, set1, set0);
    return value.SetString(text);
}

int CFormulaEvaluator::Cfd(CValue& value)
{
    value.SetNumber(0.0);
    CValue argument;
    int code = ParseParenExpression(argument);
    if (code != P_OK)
        return code;
    if (argument.GetType() != CValue::kString)
        return P_OPERAND;
    std::string kind = argument.GetString();
    MakeAsciiUpper(kind);
    for (const CFeatureKind& known : kFeatureKinds) {
        if (kind != known.name)
            continue;
        int count = 0;
        // Perceives the features first when it has not been done, except on
        // large molecules.
        code = m_pMolecule->CountCFDs(&count, known.mask, true);
        return code != P_OK ? code : value.SetNumber(count);
    }
    return P_DOMAIN;
}

int CFormulaEvaluator::Sn(CValue& value)
{
    const CEntity* pEntity = nullptr;
    int code = Expect('(');
    if (code == P_OK)
        code = ReadEntity(pEntity);
    if (code != P_OK)
        return code;
    if (!pEntity->IsClass(QV_SUPERCENTER))
        return P_DOMAIN;
    const auto& point = static_cast<const CSuperCenter&>(*pEntity);
    long index = -1;
    if (*m_pCursor == ',') {
        ++m_pCursor;
        code = ParseInteger(index);
        if (code != P_OK)
            return code;
        if (index < 0)
            return P_DOMAIN;
    }
    code = Expect(')');
    if (code != P_OK)
        return code;
    // An index beyond the list, or no choice made, names no substituent.
    const CFragment* pFragment =
        index <= INT_MAX ? point.GetSubstituent(static_cast<int>(index)) : nullptr;
    if (pFragment == nullptr)
        return value.SetString(std::string());
    if (!pFragment->m_name.empty())
        return value.SetString(pFragment->m_name);
    // A molecule of the substituent alone, for its SMILES text.
    CMolecule substituent{std::string(), std::string()};
    substituent.SetFragment(*pFragment);
    uint32_t cas = 0;
    const std::string name = NameOfMolecule(substituent, cas);
    return value.SetString(name.empty() ? kUnnamedSubstituent : name);
}

int CFormulaEvaluator::Image(CValue& value)
{
    std::string name = kDefaultImage;
    if (*m_pCursor == '(') {
        const int code = ParseParenName(name);
        if (code != P_OK)
            return code;
    }
    // The value refers to the molecule's own file while the evaluation runs.
    // A removed file is kept only until the next save: it is gone for a cell.
    const CBinary* pFile = m_pMolecule->m_embedded.Find(name);
    if (pFile == nullptr || pFile->GetState() == BLOB_DELETED)
        return P_ID;
    return value.SetBinary(pFile);
}

int CFormulaEvaluator::Score(CValue& value)
{
    std::string first;
    std::string second;
    int code = Expect('(');
    if (code == P_OK)
        code = ReadName(first);
    if (code == P_OK)
        code = Expect(',');
    if (code == P_OK)
        code = ReadName(second);
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    if (m_pDocument == nullptr || m_pMolecule == nullptr)
        return P_FAILED;
    // The names in order: the first is the match's source, the second its entry.
    return m_pMolecule->m_matches.GetScore(first, second, value) == P_OK ? P_OK : P_NULL;
}
