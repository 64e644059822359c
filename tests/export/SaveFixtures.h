#pragma once
// Helpers of the save tests: a sheet filled through the public members, a script that fills in
// and confirms the save dialog as a user does, and a temporary folder of the test's own.

#include "control/ControlFixtures.h"
#include "core/ProcessWide.h"
#include "export/SaveFileDialog.h"
#include "platform/jet/writer/OracleSupport.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <ostream>
#include <string>
#include <vector>

namespace tamsel::testing {

// Header texts and rows of cell texts; the sheet keeps its empty entry row below them unless
// told otherwise. Cols is the number of headers plus the marker column.
inline void FillSheet(VantrelGrid& grid, const QStringList& headers, const std::vector<QStringList>& rows,
                      bool entryRow = true)
{
    grid.SetCols(static_cast<int>(headers.size()) + 1);
    grid.SetRows(static_cast<int>(rows.size()) + 1 + (entryRow ? 1 : 0));
    for (int c = 1; c <= headers.size(); ++c)
        grid.SetTextMatrix(0, c, headers[c - 1]);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 1; c <= rows[r].size(); ++c)
            grid.SetTextMatrix(static_cast<int>(r) + 1, c, rows[r][c - 1]);
}

// Ticks (or clears) the check box of a cell of a check-box column, as a click leaves it.
inline void SetTicked(GridOnHost& fixture, int row, int col, bool ticked)
{
    fixture.surface().SetRow(row);
    fixture.surface().SetCol(col);
    fixture.surface().SetCellPicture(ticked ? fixture.parts().checkedPicture : fixture.parts().uncheckedPicture);
}

// Fills in the save dialog and presses OK.
inline host::ScriptedHost::DialogScript SaveAs(const QString& folder, const QString& fileName, const QString& table,
                                               bool html = false)
{
    return [=](QDialog& dialog) {
        auto& save = dynamic_cast<SaveFileDialog&>(dialog);
        save.SetFolderPath(folder);
        QTest::keyClicks(save.txtFileName(), fileName);
        QTest::keyClicks(save.txtTableName(), table);
        if (html)
            QTest::mouseClick(save.Option2(), Qt::LeftButton);
        QTest::mouseClick(save.cmdOk(), Qt::LeftButton);
    };
}

// The system's temporary folder pointed at a fresh folder for the life of the object, so that
// a test sees every temporary file a save makes.
class PrivateTempFolder {
public:
    PrivateTempFolder() : old_(qgetenv("TMPDIR")) { qputenv("TMPDIR", QByteArray::fromStdString(folder_.path())); }
    ~PrivateTempFolder() { qputenv("TMPDIR", old_); }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    QString Path() const { return QString::fromStdString(folder_.path()); }

private:
    QByteArray old_;
    test::TempFolder folder_;
};

// Every file and folder below folder, as paths relative to it, sorted.
inline QStringList EntriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace tamsel::testing
