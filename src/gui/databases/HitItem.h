#pragma once

// The first cell of a hit's row.  While the databases panel sorts a table it
// has ordered the texts of these cells itself, and each cell carries its place
// in that order: the table's sort then compares two numbers instead of two
// texts.  Without a place (or beside a cell without one) it compares as any
// cell does, by its text.
#include <QTableWidgetItem>

class CHitItem : public QTableWidgetItem
{
public:
    static constexpr int kType = QTableWidgetItem::UserType + 1;

    explicit CHitItem(const QString& text);
    CHitItem(const QIcon& icon, const QString& text);

    bool operator<(const QTableWidgetItem& other) const override;

    // The item as a hit cell; null for any other item.
    static CHitItem* Of(QTableWidgetItem* pItem);

    // The place in the order of the texts; -1 for none.
    int m_place = -1;
};
