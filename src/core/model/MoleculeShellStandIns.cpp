// Least forms of molecule operations the application shell calls, until the
// molecule's own persistence, drawing and data-directory import replace them.
// Keep this file small: it goes as soon as those exist.
#include "core/model/Molecule.h"

#include "core/model/DrawModel.h"
#include "core/model/HandleTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/storage/Directory.h"
#include "core/storage/MsgStack.h"
#include "util/MatrixMath.h"

namespace {

// The molecule's geometry as the model drawing sees it.
class CGeometryDrawing : public CDrawableModel
{
public:
    explicit CGeometryDrawing(CGeometry& geometry) : m_geometry(geometry) {}
    CFragment& DrawnFragment() override { return m_geometry; }
    uint64_t OptionWord() const override
    {
        return m_geometry.TestOptions(0xFFFFFFFFu, 0xFFFFFFFFu);
    }
    void SetOptions(uint32_t lo, uint32_t hi) override { m_geometry.SetOptions(lo, hi); }
    void ClearOptions(uint32_t lo, uint32_t hi) override { m_geometry.ClearOptions(lo, hi); }
    void PerceiveFeatures() override { m_geometry.PerceiveFeatures(nullptr); }

private:
    CGeometry& m_geometry;
};

} // namespace

int CMolecule::Load(CFileHandle& handle, CMsgStack& messages)
{
    m_fileHandle = handle;
    if (!LoadMoleculeStream(m_fileHandle, messages))
        return 0;
    return m_geometry.Read(&m_fileHandle, &m_rules, &messages) == 1 ? 1 : 0;
}

bool CMolecule::Draw(bool /*quality*/, bool /*pick*/, const std::string& caption)
{
    PushName(GetHandleTable().Acquire(this));
    glPushMatrix();
    double view[16];
    GetViewMatrix(view);
    glMultMatrixd(view);
    CGeometryDrawing drawing(m_geometry);
    DrawModel(drawing, false, m_mode, caption, nullptr);
    glPopMatrix();
    PopName();
    return false;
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
