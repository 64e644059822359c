#include "sheet/ColumnAutoSize.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "platform/grid/GridSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <cmath>
#include <exception>
#include <optional>

namespace tamsel::sheet {

namespace {

constexpr double kTextMarginTwips = 240;
constexpr double kNarrowCheckTextTwips = 300;
constexpr int kCheckColumnWidthTwips = 540;
constexpr short kResizeColumnsOnly = 1;
// The bar is redrawn at most this often (about 25 times a second).
constexpr qint64 kProgressIntervalMs = 40;

// Rounds to the nearest integer, halves to the even neighbour.
double NearestEven(double value)
{
    return std::nearbyint(value);
}

// Text widths in twips; a text seen before is not measured again.
class TextWidths {
public:
    TextWidths(host::HostServices& host, const QFont& font)
        : host_(host), font_(font), twipsPerPixel_(host.TwipsPerPixelX())
    {
    }

    double Of(const QString& text)
    {
        const auto found = cache_.constFind(text);
        if (found != cache_.constEnd())
            return *found;
        const double width = host_.MeasureText(text, font_).width() * twipsPerPixel_;
        cache_.insert(text, width);
        return width;
    }

private:
    host::HostServices& host_;
    QFont font_;
    double twipsPerPixel_;
    QHash<QString, double> cache_;
};

// The bar takes the keyboard focus only while it shows the progress: afterwards the focus goes
// back to the widget that had it (the grid surface, say), also after a failure, so that the
// keys the user presses next neither go to a hidden bar nor to the widget Qt passed the focus
// on to when the bar was hidden. A widget hidden meanwhile (an editor panel) does not get it
// back.
class FocusReturns {
public:
    explicit FocusReturns(QProgressBar& bar) : bar_(bar), before_(QApplication::focusWidget()) {}
    ~FocusReturns()
    {
        if (before_ && before_ != &bar_ && before_->isVisible() && QApplication::focusWidget() != before_)
            before_->setFocus();
    }
    FocusReturns(const FocusReturns&) = delete;
    FocusReturns& operator=(const FocusReturns&) = delete;

private:
    QProgressBar& bar_;
    QPointer<QWidget> before_;
};

void FitColumns(ControlParts& parts)
{
    grid::GridSurface& grid = *parts.flxGrid;
    QProgressBar& bar = *parts.pb;

    // Open editors are only hidden: their flags and texts stay as they are.
    if (parts.editors)
        parts.editors->HidePanels();

    const short userResizing = grid.AllowUserResizing();
    grid.SetAllowUserResizing(kResizeColumnsOnly);

    parts.Host().SetScreenPointer(host::ScreenPointer::Hourglass);
    bar.setMinimum(1);
    bar.setMaximum(grid.Rows());
    bar.setVisible(true);
    bar.setFocus();

    const int dataColumns = grid.Cols() - 1;
    const int lastRow = grid.Rows() - grid.FixedRows();
    double progressBase = 0;

    // The control's own font: the grid's Font setting never reaches it.
    TextWidths widths(parts.Host(), parts.owner.font());
    ColumnModel columns(parts);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    bool progressShown = false;

    for (int c = 1; c <= dataColumns; ++c) {
        double widest = 0;
        for (int r = 0; r <= lastRow; ++r) {
            const double width = widths.Of(grid.TextMatrix(r, c));
            if (width > widest)
                widest = width;
            const double progress = NearestEven(static_cast<double>(r) / dataColumns) + progressBase + 1;
            if (progress < lastRow - 1 && (!progressShown || sinceProgress.elapsed() >= kProgressIntervalMs)) {
                bar.setValue(static_cast<int>(progress));
                progressShown = true;
                sinceProgress.restart();
            }
        }
        progressBase = NearestEven(static_cast<double>(lastRow) / dataColumns) * c;
        grid.SetColWidth(c, static_cast<int>(NearestEven(widest + kTextMarginTwips)));
        if (columns.IsCheckColumn(c) && widest < kNarrowCheckTextTwips)
            grid.SetColWidth(c, kCheckColumnWidthTwips);
    }

    parts.Host().SetScreenPointer(host::ScreenPointer::Default);
    bar.setVisible(false);
    grid.SetAllowUserResizing(userResizing);
}

void ShowFailure(ControlParts& parts, const QString& description)
{
    parts.Host().SetScreenPointer(host::ScreenPointer::Default);
    if (parts.pb)
        parts.pb->setVisible(false);
    parts.Warn(description);
}

} // namespace

void ResizeGridColumns(ControlParts& parts)
{
    std::optional<FocusReturns> focus;
    if (parts.pb)
        focus.emplace(*parts.pb);
    try {
        FitColumns(parts);
    } catch (const std::exception& error) {
        ShowFailure(parts, QString::fromStdString(error.what()));
    } catch (...) {
        ShowFailure(parts, QStringLiteral("An unknown error stopped the operation."));
    }
}

} // namespace tamsel::sheet
