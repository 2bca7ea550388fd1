#pragma once

// One atom-type button of the entry page: a tool button whose checkable
// default action carries the atom's icon and label and stands for one SYBYL
// atom-type number.
#include <QIcon>
#include <QToolButton>

class CEntryBuild;

class CSybylToggle : public QToolButton
{
    Q_OBJECT

public:
    CSybylToggle(const QString& iconPath, const QString& label, int typeCode, CEntryBuild* pPage);

    int TypeCode() const { return m_typeCode; }
    QIcon* Icon() { return &m_icon; }
    QAction* Action() const { return m_pAction; }

private:
    int m_typeCode = 0;
    QIcon m_icon;
    QAction* m_pAction = nullptr;
};
