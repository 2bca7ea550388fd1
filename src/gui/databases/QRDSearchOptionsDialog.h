#pragma once

// The search options of the reaction database: its directories and the
// calculation methods accepted ("RDBDirectoryMask", "RDBFilters").  The kind
// of search stays what "RDBFilters" holds, and "RDBMask" is never written.
#include "gui/common/NameDatabase.h"
#include "gui/databases/DBOptionsSheet.h"

class CQRDSearchOptionsDialog : public CSearchOptionsDialog
{
    Q_OBJECT

public:
    explicit CQRDSearchOptionsDialog(QWidget* pParent,
                                     const CNameDatabase& index = ReactionNameIndex());

public slots:
    void MethodAM1StateChanged(int state);
    void MethodPM3StateChanged(int state);
    void Method321GStateChanged(int state);
    void Method631GStarStateChanged(int state);
    void MethodOtherStateChanged(int state);

private:
    QCheckBox* m_pAM1 = nullptr;
    QCheckBox* m_pPM3 = nullptr;
    QCheckBox* m_p321G = nullptr;
    QCheckBox* m_p631GStar = nullptr;
    QCheckBox* m_pOther = nullptr;
};
