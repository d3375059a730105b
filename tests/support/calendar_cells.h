#pragma once

#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QItemSelectionModel>
#include <QTableView>

// The day of the month in the cell a calendar draws selected, read from its
// view (not from selectedDate()); 0 when no single cell is selected.
inline int highlightedDay(const QCalendarWidget* calendar)
{
    const auto* view = calendar->findChild<const QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view || !view->selectionModel())
        return 0;
    const QModelIndexList cells = view->selectionModel()->selectedIndexes();
    if (cells.size() != 1)
        return 0;
    return view->model()->data(cells.first(), Qt::DisplayRole).toInt();
}
