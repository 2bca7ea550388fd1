// Least forms of molecule operations the application shell calls, until the
// molecule's own persistence, drawing and data-directory import replace them.
// Keep this file small: it goes as soon as those exist.
#include "core/model/Molecule.h"

#include "core/storage/Directory.h"
#include "core/storage/MsgStack.h"
#include "util/MatrixMath.h"

int CMolecule::Load(CFileHandle& handle, CMsgStack& messages)
{
    m_fileHandle = handle;
    if (!LoadMoleculeStream(m_fileHandle, messages))
        return 0;
    return m_geometry.Read(&m_fileHandle, &m_rules, &messages) == 1 ? 1 : 0;
}

int CMolecule::GetViewCentroid(double xyz[3]) const
{
    double centroid[3] = {0, 0, 0};
    m_geometry.GetCentroid(centroid);
    double view[16];
    GetViewMatrix(view);
    for (int i = 0; i < 3; ++i)
        xyz[i] = view[i] * centroid[0] + view[4 + i] * centroid[1] + view[8 + i] * centroid[2] +
                 view[12 + i];
    return m_geometry.CountAtomsAndFeatures();
}

bool CMolecule::ImportDirectory(const std::string& path, CMsgStack& messages)
{
    if (!IsDataDirectory(path)) {
        messages.Add(kMsgFailure, path + " is not a molecule directory.", __FILE__, __LINE__);
        return false;
    }
    messages.Add(kMsgFailure, "Unable to open: " + path, __FILE__, __LINE__);
    return false;
}
