#include "core/model/Peptide.h"

#include "core/model/Center.h"
#include "core/storage/Card.h"

namespace {

constexpr uint32_t kPeptideRecord = 0xBD000180;

// Amino-acid codes 1..20 by name; index 0 stands for residues not in the table.
constexpr const char* kAminoAcidNames[CPeptide::kAminoAcidCount] = {
    "",    "GLY", "ALA", "VAL", "LEU", "ILE", "SER", "THR", "CYS", "MET", "PHE",
    "TYR", "TRP", "ASP", "ASN", "GLU", "GLN", "ARG", "HIS", "LYS", "PRO"};

} // namespace

CPeptide::CPeptide(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
                   char insertionCode)
    : CResidue(std::move(name), chain, residueNumber, std::move(residueName), insertionCode)
{
    m_class = QV_PEPTIDE;
    m_aminoAcid = AminoAcidCode(m_residueName);
}

int32_t CPeptide::AminoAcidCode(const std::string& residueName)
{
    for (int code = 1; code < kAminoAcidCount; ++code) {
        if (residueName == kAminoAcidNames[code])
            return code;
    }
    return 0;
}

std::string CPeptide::AminoAcidName(int code)
{
    return code > 0 && code < kAminoAcidCount ? kAminoAcidNames[code] : "";
}

void CPeptide::RemapLinks()
{
    CResidue::RemapLinks();
    RemapBackbone(m_nitrogen);
    RemapBackbone(m_alphaCarbon);
    RemapBackbone(m_carbonylOxygen);
    RemapBackbone(m_carbonylCarbon);
}

void CPeptide::Draw(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // TODO: the residue drawing styles come with the rendering context.
}

void CPeptide::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

std::unique_ptr<CMeta> CPeptide::Clone() const
{
    return std::make_unique<CPeptide>(*this);
}

bool CPeptide::Write(CStream& stream) const
{
    return WriteResidueRecord(stream, kPeptideRecord, static_cast<int16_t>(m_aminoAcid),
                              {m_alphaCarbon, m_carbonylCarbon, m_carbonylOxygen, m_nitrogen});
}

std::unique_ptr<CPeptide> CPeptide::ReadRecord(CCard& card,
                                               const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    CResidueHeader header;
    ReadResidueHeader(card, header);
    auto pPeptide = std::make_unique<CPeptide>(header.name, header.chain, header.residueNumber,
                                               header.residueName, 0);
    pPeptide->m_secondaryStructure = header.secondaryStructure;
    std::vector<CCenter*> backbone(4, nullptr);
    pPeptide->ReadResidueBody(card, atoms, backbone);
    pPeptide->m_alphaCarbon = backbone[0];
    pPeptide->m_carbonylCarbon = backbone[1];
    pPeptide->m_carbonylOxygen = backbone[2];
    pPeptide->m_nitrogen = backbone[3];
    return pPeptide;
}

void CPeptide::DrawBonds(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
void CPeptide::DrawRibbon(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
void CPeptide::DrawTrace(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
