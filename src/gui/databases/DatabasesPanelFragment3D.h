#pragma once

// The databases panel's 3-D preview of the current hit.  Its background is
// the colour the user edits as "DB Background"; a press in it while the
// colour panel is shown turns the colour panel to that colour.
#include "gui/view/GLWidget.h"

class CDatabasesPanelFragment3D : public CGLWidget
{
    Q_OBJECT

public:
    explicit CDatabasesPanelFragment3D(QWidget* pParent = nullptr);
    ~CDatabasesPanelFragment3D() override = default;

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
};
