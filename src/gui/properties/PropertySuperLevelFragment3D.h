#pragma once

// The 3-D preview of the substituent page: the current substituent of the
// picked attachment point.  A press on one of its free valences names the
// bond the substituent should attach through; a press elsewhere on the model
// asks for the next free valence; a press on the background asks nothing.
#include "gui/view/GLWidget.h"

#include <string>

class CPropertySuperLevelFragment3D : public CGLWidget
{
    Q_OBJECT

public:
    explicit CPropertySuperLevelFragment3D(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

signals:
    // The bond to attach through; empty for the next free valence.
    void cycleAttachment(const std::string& name);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
};
