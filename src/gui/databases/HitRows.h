#pragma once

// Hits of the name-index searchers (molecular, reaction) in their tables: the
// record handle travels in the hit and stays with the row's first cell
// (Qt::UserRole), to be checked against the live index when it is used.
#include "gui/common/NameDatabase.h"

#include <QMetaType>

#include <initializer_list>

class CSearchHit;
class QString;
class QTableWidget;
class QTableWidgetItem;

Q_DECLARE_METATYPE(CRecordHandle)

void SetHitRecordHandle(CSearchHit& hit, const CRecordHandle& handle);
CRecordHandle HitRecordHandle(const CSearchHit& hit);
// The handle kept with the cell; an empty handle when it holds none.
CRecordHandle ItemRecordHandle(const QTableWidgetItem& item);
// Appends a row of the texts, one per column from column 0, the first cell a
// CHitItem keeping the handle.  The table's sorting is held off while the row fills.
void AppendHitRowTexts(QTableWidget& table, std::initializer_list<const QString*> texts,
                       const CRecordHandle& handle);
