/*
 * Keeps feature points as flat records that are read back by index. AddFromCFD takes a feature's
 * own position and fields and hands them to Add, which appends one record; the getters go through
 * Record, the one place where an index is checked. Records stay in the order they were added.
 */
#include "core/compute/CFDList.h"

#include "core/model/CFD.h"

CCFDRecord::CCFDRecord(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
                       double secondValue, int32_t alignState, int32_t similarityState)
    : m_kind(kind), m_radius(radius), m_secondValue(secondValue), m_attribute(attribute),
      m_alignState(alignState), m_similarityState(similarityState)
{
    // Without a position the record keeps the default (0, 0, 0).
    if (pPosition)
        for (int axis = 0; axis < 3; ++axis)
            m_position[axis] = pPosition[axis];
}

void CCFDList::Add(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
                   double secondValue, int32_t alignState, int32_t similarityState)
{
    m_records.emplace_back(kind, attribute, pPosition, radius, secondValue, alignState,
                           similarityState);
}

void CCFDList::AddFromCFD(const CCFD& feature)
{
    double position[3];
    feature.GetOwnPosition(position);
    Add(feature.m_kind, feature.m_attribute, position, feature.m_radius, feature.m_secondReal,
        feature.m_alignState, feature.m_similarityState);
}

const CCFDRecord* CCFDList::Record(int i) const
{
    return i >= 0 && i < Count() ? &m_records[i] : nullptr;
}

uint32_t CCFDList::GetKind(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_kind : 0;
}

int CCFDList::GetPosition(int i, double xyz[3]) const
{
    const CCFDRecord* pRecord = Record(i);
    // xyz stays untouched here, so the caller must test the result before using it.
    if (!pRecord)
        return 0;
    for (int axis = 0; axis < 3; ++axis)
        xyz[axis] = pRecord->m_position[axis];
    return 1;
}
