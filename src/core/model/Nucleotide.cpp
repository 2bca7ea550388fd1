#include "core/model/Nucleotide.h"

#include "core/model/Center.h"
#include "core/storage/Card.h"

namespace {

constexpr uint32_t kNucleotideRecord = 0xBD000170;

// Base codes 1..5 by name; index 0 stands for residues not in the table.
constexpr const char* kBaseNames[CNucleotide::kBaseCount] = {"", "A", "G", "T", "C", "U"};

} // namespace

CNucleotide::CNucleotide(std::string name, int8_t chain, int32_t residueNumber,
                         std::string residueName, char insertionCode)
    : CResidue(std::move(name), chain, residueNumber, std::move(residueName), insertionCode)
{
    m_class = QV_NUCLEOTIDE;
    m_base = BaseCode(m_residueName);
}

int32_t CNucleotide::BaseCode(const std::string& residueName)
{
    for (int code = 1; code < kBaseCount; ++code) {
        if (residueName == kBaseNames[code])
            return code;
    }
    return 0;
}

std::string CNucleotide::BaseName(int code)
{
    return code > 0 && code < kBaseCount ? kBaseNames[code] : "";
}

void CNucleotide::RemapLinks()
{
    CResidue::RemapLinks();
    RemapBackbone(m_phosphorus);
    RemapBackbone(m_phosphateOxygen1);
    RemapBackbone(m_phosphateOxygen2);
    RemapBackbone(m_threePrimeOxygen);
    RemapBackbone(m_fivePrimeOxygen);
}

void CNucleotide::Draw(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // TODO: the residue drawing styles come with the rendering context.
}

void CNucleotide::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

std::unique_ptr<CMeta> CNucleotide::Clone() const
{
    return std::make_unique<CNucleotide>(*this);
}

bool CNucleotide::Write(CStream& stream) const
{
    return WriteResidueRecord(stream, kNucleotideRecord, static_cast<int16_t>(m_base),
                              {m_threePrimeOxygen, m_fivePrimeOxygen, m_phosphateOxygen1,
                               m_phosphateOxygen2, m_phosphorus});
}

std::unique_ptr<CNucleotide>
CNucleotide::ReadRecord(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    CResidueHeader header;
    ReadResidueHeader(card, header);
    auto pNucleotide = std::make_unique<CNucleotide>(header.name, header.chain,
                                                     header.residueNumber, header.residueName, 0);
    pNucleotide->m_secondaryStructure = header.secondaryStructure;
    std::vector<CCenter*> backbone(5, nullptr);
    pNucleotide->ReadResidueBody(card, atoms, backbone);
    pNucleotide->m_threePrimeOxygen = backbone[0];
    pNucleotide->m_fivePrimeOxygen = backbone[1];
    pNucleotide->m_phosphateOxygen1 = backbone[2];
    pNucleotide->m_phosphateOxygen2 = backbone[3];
    pNucleotide->m_phosphorus = backbone[4];
    return pNucleotide;
}

void CNucleotide::DrawBonds(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
void CNucleotide::DrawRibbon(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
void CNucleotide::DrawTrace(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
