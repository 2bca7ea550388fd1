// Small molecule operations that hand a request to the geometry or to the
// calculation-file readers and keep the centre and the text blocks in step.
#include "core/model/Molecule.h"

#include "core/formats/CalculationArchive.h"
#include "core/formats/CalculationInput.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

void CMolecule::CopyGeometry(const CMolecule& other)
{
    m_geometry.Assign(other.m_geometry);
    // m_center is derived from the geometry's centroid, so it must be recomputed after the atoms
    // are replaced, not before.
    UpdateCentre();
}

int CMolecule::UpdateCentre()
{
    double centroid[3];
    const int counted = m_geometry.GetCentroid(centroid);
    m_center = {centroid[0], centroid[1], centroid[2]};
    return counted;
}

bool CMolecule::WriteInput(CStream& stream)
{
    const std::string title = m_path;
    return m_geometry.WriteInputText(stream, title);
}

bool CMolecule::ReadInput(CStream& stream)
{
    // The `::` selects the free function; without it the name would find this member instead.
    const bool read = ::ReadInput(m_geometry, stream, &m_rules);
    // Runs after a failed read too, so that the centre follows whatever the geometry then holds.
    UpdateCentre();
    return read;
}

bool CMolecule::ReadArchive(CStream& stream, CMsgStack& messages)
{
    return ::ReadArchive(m_geometry, stream, messages);
}

void CMolecule::ReadPropertyArchiveText(CStream& stream)
{
    // The stored text belongs to the former properties, so it is dropped before new ones are read.
    m_propertyArchiveText.Clear();
    ReadPropertyArchiveSections(m_geometry, stream, m_properties);
}

bool CMolecule::ReadBinaryPropertyArchive(CStream& stream)
{
    m_propertyArchiveText.Clear();
    const bool read = m_properties.ReadBinary(stream);
    // The properties are applied whatever ReadBinary answered; the result reports only the read
    // itself.
    ApplyPropertyArchive();
    return read;
}

void CMolecule::ApplyPropertyArchive()
{
    ::ApplyPropertyArchive(m_geometry, m_properties);
}

void CMolecule::DeleteCFDs(uint32_t kindMask)
{
    m_geometry.DeleteCFDs(kindMask);
}

bool CMolecule::PickFragmentOf(const CEntity* pEntity)
{
    return m_geometry.PickFragmentOf(pEntity);
}
