// The chemical-component dictionary reader fed arbitrary bytes as the
// component file, with a few wanted codes: every input is read as far as it
// goes and every stored list is walked to its end entry; a crash, leak or
// hang is not acceptable.  Residues of the wanted codes are then bonded.

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    CPDBDictionary dictionary;
    for (const char* code : {"ACE", "SO4", "ABC", "DEF"})
        dictionary.m_hetNames[code] = code;
    dictionary.ReadComponentBonds(stream);
    CFragment fragment;
    for (const auto& entry : dictionary.m_bondTable.m_hetBonds) {
        auto pHet = std::make_unique<CHet>(entry.first, 1, 1, entry.first, 0, "");
        CHet* pRaw = pHet.get();
        fragment.m_metas.push_back(std::move(pHet));
        int order = 0;
        char kind = ' ';
        std::string first, second;
        for (int i = 0; CResidueBondTable::GetBond(entry.second.m_entries.data(), i, order, kind,
                                                    first, second);
             ++i) {
            fragment.AddNamedAtom(first, 6, 0, 0, i, 0, 0)->AddChild(pRaw);
            fragment.AddNamedAtom(second, 6, 0, 0, i, 1, 0)->AddChild(pRaw);
        }
    }
    dictionary.BondResidues(fragment);
    return 0;
}
