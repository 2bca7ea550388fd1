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
