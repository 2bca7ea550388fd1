// The molecule's drawing entry: its selection name, its view on the
// model-view stack, the model and the graphics.
#include "core/molecule/Molecule.h"

#include "core/model/DrawModel.h"
#include "core/model/HandleTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"

namespace {

// The one selection name pushed for the span of a molecule's drawing.
class CMoleculeNameScope
{
public:
    explicit CMoleculeNameScope(uint32_t name) { PushName(name); }
    ~CMoleculeNameScope() { PopName(); }
    // A copy would pop the name a second time and unbalance the name stack.
    CMoleculeNameScope(const CMoleculeNameScope&) = delete;
    CMoleculeNameScope& operator=(const CMoleculeNameScope&) = delete;
};

} // namespace

bool CMolecule::Draw(bool modelsFlag, bool graphicsFlag, const std::string& caption)
{
    const std::string label = caption.empty() ? std::string() : caption + ":" + m_path;
    // This scope and the view below must live until the drawing is done. The name is declared
    // first and so is popped last.
    CMoleculeNameScope name(SelectionHandle());
    const CGlModelViewPops view = PushViewMatrices();
    int32_t rows = 0, cols = 0;
    const std::vector<double>* pDipole = m_properties.GetValues("DIPOLE_VEC", rows, cols);
    // A dipole of any other length is passed on as null, that is, as no dipole.
    const bool hasDipole = pDipole && pDipole->size() == 3;
    DrawModel(m_geometry, modelsFlag, m_mode, label, hasDipole ? pDipole->data() : nullptr);
    m_graphics.Draw(graphicsFlag, m_mode);
    return false;
}

// With C the current matrix and V the molecule's view, the stack goes from C to C, V and then to
// C, V, C·V. Drawing uses the product on top, the view alone lies just beneath it, and two pops
// bring back C.
CGlModelViewPops CMolecule::PushViewMatrices() const
{
    double current[16];
    double view[16];
    glMatrixMode(GL_MODELVIEW);
    glGetDoublev(GL_MODELVIEW_MATRIX, current);
    GetViewMatrix(view);
    glPushMatrix();
    glLoadMatrixd(view);
    glPushMatrix();
    glLoadMatrixd(current);
    glMultMatrixd(view);
    return CGlModelViewPops(2);
}

uint32_t CMolecule::SelectionHandle() const
{
    return GetHandleTable().Acquire(this);
}

// The matrix is column-major, so elements 12 to 14 are the translation. The result is the number
// of atoms and features, not a success code.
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
