#pragma once

// The property page of one picked bond: its length, its type and, for a
// single bond, its stereo marker and direction.  A type change is a change of
// structure; a marker or direction change only marks the molecule modified.
#include "gui/properties/PropertyLevel.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class CPropertyBondLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyBondLevel();

    // Shows the one picked bond; otherwise the page keeps what it showed.
    // Writes nothing.
    void Update() override;

    QLabel* LengthLabel() const { return m_pLength; }
    QComboBox* TypeCombo() const { return m_pType; }
    QLabel* StereoCaption() const { return m_pStereoCaption; }
    QComboBox* StereoCombo() const { return m_pStereo; }
    QPushButton* ReverseButton() const { return m_pReverse; }

public slots:
    void typeActivated(int index);
    void stereoActivated(int index);
    void reverseClicked();

private:
    QLabel* m_pLength = nullptr;
    QLabel* m_pTypeCaption = nullptr;
    QComboBox* m_pType = nullptr;
    QLabel* m_pStereoCaption = nullptr;
    QGroupBox* m_pStereoBox = nullptr;
    QComboBox* m_pStereo = nullptr;
    QPushButton* m_pReverse = nullptr;
};
