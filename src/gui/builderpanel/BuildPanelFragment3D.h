#pragma once

// The builder's 3-D preview of a whole fragment (custom, clipboard, SMILES or
// substituent).  A click on one of its free valences makes that valence the
// attachment point of the fragment the next add click attaches; a click on
// another part of it moves the attachment on to the next free valence.
#include "gui/view/GLWidget.h"

#include <string>

class CFragment;

class CBuildPanelFragment3D : public CGLWidget
{
    Q_OBJECT

public:
    explicit CBuildPanelFragment3D(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

    // The attachment label of a pick: the name of the bond that joins the
    // picked free valence; empty for a miss, another atom or no atom.
    // hitCount is the selection's record count (negative: the buffer was full).
    static std::string AttachmentLabel(const PickBuffer& buffer, int hitCount);
    // Selects at the position (pixels, y from the top) as a press would: the
    // number of selection records, 0 for a miss, a GL error or a full
    // selection buffer.  The GL context must be current.
    int SelectAt(QPoint position, uint32_t flags, PickBuffer& buffer);

public slots:
    // Sets the preview molecule's attachment to the named bond, or moves it on
    // to the next free valence for an empty label.
    void cycleAttachment(const std::string& label);

signals:
    void cycleSuperAttachment(const std::string& label);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    // The library fragment the preview shows on the entry page, or null.
    static CFragment* EntryTarget();
};
