// The model's record readers (atom, centroid atom, point, bond) fed one record
// stream, each reference resolved against what was read before it, as a
// fragment reads its records.  Whatever they accept is written back, and the
// first bond read is deleted, which caps or removes its atoms.

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/PseudoCenter.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// ReadAll picks a record's reader by these ids; a record with any other id is passed over.
constexpr uint32_t kAtomRecord = 0xBD000010;
constexpr uint32_t kBondRecord = 0xBD000020;
constexpr uint32_t kCentroidRecord = 0xBD000030;
constexpr uint32_t kPointRecord = 0xBD000070;
// Kind codes of a reference: Resolve uses them to choose the list that a serial indexes.
constexpr uint8_t kAtomCode = 0x01;
constexpr uint8_t kPointCode = 0x11;

// The typed lists borrow their pointers from `owned`, which alone keeps the entities alive.
struct CModel
{
    std::vector<std::unique_ptr<CEntity>> owned; // every entity read or created
    std::vector<CCenter*> atoms;
    std::vector<CPseudoCenter*> points;
    std::vector<CLink*> bonds;

    // A serial is a zero-based position in the list its code selects. With two atoms kept, serial
    // 1 gives the second, while serial 2, a negative serial or an unknown code gives null.
    CEntity* Resolve(uint8_t code, int32_t serial) const
    {
        if (serial < 0)
            return nullptr;
        const auto index = static_cast<size_t>(serial);
        if (code == kAtomCode && index < atoms.size())
            return atoms[index];
        if (code == kPointCode && index < points.size())
            return points[index];
        return nullptr;
    }

    template <class TEntity>
    void Keep(std::unique_ptr<TEntity> pEntity, std::vector<TEntity*>& list)
    {
        if (!pEntity)
            return;
        // The raw pointer is taken first, because the move leaves pEntity null.
        list.push_back(pEntity.get());
        owned.push_back(std::move(pEntity));
    }
};

// An entity joins its list only after its reader returns, so a reference reaches earlier records,
// never its own or a later one. Centroids go into the atom list and so take up atom serials.
void ReadAll(CStream& in, CModel& model, CMsgStack& messages)
{
    const EntityResolver resolve = [&model](uint8_t code, int32_t serial) {
        return model.Resolve(code, serial);
    };
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&in, id) && id != kRecordEnd) {
        if (id == kAtomRecord)
            model.Keep(CCenter::ReadAtomRecord(card, messages), model.atoms);
        else if (id == kCentroidRecord)
            model.Keep(CCenter::ReadCentroidRecord(card, resolve), model.atoms);
        else if (id == kPointRecord)
            model.Keep(CPseudoCenter::ReadRecord(card, resolve), model.points);
        else if (id == kBondRecord)
            model.Keep(CLink::ReadRecord(card, resolve, messages), model.bonds);
    }
}

void WriteAll(const CModel& model)
{
    CStream out;
    if (!out.OpenMemory())
        return;
    // A rejected record takes no place in a list, so serials are set to list positions, the
    // numbering Resolve uses, before anything is written.
    for (size_t i = 0; i < model.atoms.size(); ++i)
        model.atoms[i]->m_serial = static_cast<int32_t>(i);
    for (size_t i = 0; i < model.points.size(); ++i)
        model.points[i]->m_serial = static_cast<int32_t>(i);
    for (const CCenter* pAtom : model.atoms)
        (void)pAtom->Write(out);
    for (const CPseudoCenter* pPoint : model.points)
        (void)pPoint->Write(out);
    for (const CLink* pBond : model.bonds)
        (void)pBond->Write(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The stream borrows this copy of the bytes, so the copy is declared first and destroyed last.
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CMsgStack messages;
    CModel model;
    ReadAll(in, model, messages);
    WriteAll(model);
    if (!model.bonds.empty()) {
        CreatedEntities created;
        model.bonds.front()->Delete(created);
        // Entities made by the deletion move to the model, which then frees them with the rest;
        // they join none of the typed lists.
        for (auto& pNew : created)
            model.owned.push_back(std::move(pNew));
    }
    return 0;
}
