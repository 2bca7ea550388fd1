#pragma once

// One page ("level") of the property panel.  The panel makes each page once,
// keeps it in its page stack and calls Update before it shows the page; the
// page then reads everything it shows from the current document's focus
// molecule and its picks, and keeps no model data of its own.
#include <QWidget>

class CPropertyLevel : public QWidget
{
public:
    CPropertyLevel() = default;
    // Refreshes the page's widgets; a refresh never changes the model.
    virtual void Update() = 0;
};
