#include "binding/RowStream.h"

#include "binding/GridFill.h"
#include "binding/RecordsetSource.h"
#include "core/ControlParts.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace tamsel::binding {

namespace {

// Records read and appended per turn of the event loop: some tens of milliseconds of work, few
// enough turns that their fixed costs (worker threads, one pass of dressing) stay small.
constexpr long long kBlockRecords = 32768;

const char* const kStreamName = "RowStream";

class RowStream final : public QObject, public grid::RowFeed {
public:
    RowStream(ControlParts& parts, const RecordsetSource& shownAs)
        : QObject(&parts.owner),
          parts_(parts),
          surface_(parts.flxGrid),
          recordset_(shownAs.Recordset()),
          shown_(std::in_place, shownAs.Recordset(), shownAs.DecimalSeparator()),
          delivered_(shownAs.Recordset()->FetchedCount())
    {
        setObjectName(QString::fromLatin1(kStreamName));
        surface_->SetRowFeed(this);
        QTimer::singleShot(0, this, &RowStream::step);
    }

    ~RowStream() override
    {
        if (surface_ && surface_->CurrentRowFeed() == this)
            surface_->SetRowFeed(nullptr);
    }

    void DeliverAll() override
    {
        // The surface has let go of the stream already.
        if (recordset_ && stillShown()) {
            try {
                recordset_->FetchAll();
                deliver();
            } catch (const std::exception& error) {
                parts_.Warn(QString::fromStdString(error.what()));
            }
        }
        finish();
    }

    void stop() { finish(); }

private:
    // The grid still shows this stream's recordset.
    bool stillShown() const
    {
        return surface_ && parts_.state.Recordset == recordset_ && recordset_->State() == data::adStateOpen;
    }

    void step()
    {
        if (!recordset_ || !surface_ || surface_->CurrentRowFeed() != this || !stillShown()) {
            finish();
            return;
        }
        // The rows appended now are ordinary rows to the dressing that follows.
        surface_->SetRowFeed(nullptr);
        try {
            recordset_->FetchMore(kBlockRecords);
            deliver();
        } catch (const std::exception& error) {
            parts_.Warn(QString::fromStdString(error.what()));
            finish();
            return;
        }
        if (recordset_->FetchComplete() && delivered_ >= recordset_->FetchedCount()) {
            finish();
            return;
        }
        surface_->SetRowFeed(this);
        QTimer::singleShot(0, this, &RowStream::step);
    }

    // Appends and dresses the records read but not yet in the grid.
    void deliver()
    {
        const long long fetched = recordset_->FetchedCount();
        if (delivered_ >= fetched)
            return;
        const FetchedRecords block(*shown_, delivered_, fetched);
        grid::GridSurface& g = *surface_;
        const int first = g.Rows();
        g.AppendRecords(block);
        delivered_ = fetched;
        DressArrivedRows(parts_, first, g.Rows() - 1, block, *shown_);
    }

    void finish()
    {
        if (surface_ && surface_->CurrentRowFeed() == this)
            surface_->SetRowFeed(nullptr);
        // Gone from the control's children at once; freed at the next turn of the event loop.
        setObjectName(QString());
        recordset_.reset();
        shown_.reset();
        deleteLater();
    }

    ControlParts& parts_;
    QPointer<grid::GridSurface> surface_;
    std::shared_ptr<data::Recordset> recordset_;  // cleared when the stream ends
    std::optional<RecordsetSource> shown_;
    long long delivered_;  // records of the source (deleted ones counted) in the grid
};

RowStream* findStream(const ControlParts& parts)
{
    for (QObject* child : parts.owner.children())
        if (child->objectName() == QLatin1String(kStreamName))
            if (auto* stream = dynamic_cast<RowStream*>(child))
                return stream;
    return nullptr;
}

} // namespace

void StartRowStream(ControlParts& parts, const RecordsetSource& shownAs)
{
    StopRowStream(parts);
    if (shownAs.Recordset()->FetchComplete())
        return;
    new RowStream(parts, shownAs);
}

void StopRowStream(ControlParts& parts)
{
    if (RowStream* stream = findStream(parts))
        stream->stop();
}

bool RowStreamRuns(const ControlParts& parts)
{
    RowStream* stream = findStream(parts);
    return stream && parts.flxGrid && parts.flxGrid->CurrentRowFeed() == stream;
}

} // namespace tamsel::binding
