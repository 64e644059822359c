#pragma once
// A grid control on a scripted host whose unscripted boxes and dialogs fail the test, with
// the screen fixed at 15 twips per pixel and a known short-date pattern.

#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace tamsel::testing {

inline std::shared_ptr<host::ScriptedHost> StrictHost()
{
    auto host = std::make_shared<host::ScriptedHost>();
    host->SetFailureHandler([](const QString& description) { ADD_FAILURE() << description.toStdString(); });
    host->SetTwipsPerPixel(15);
    host->SetScrollBarWidthPixels(17);
    host->SetLocaleInfo(host::LocaleItem::ShortDate, QStringLiteral("dd/MM/yyyy"));
    return host;
}

struct GridOnHost {
    GridOnHost() = default;
    // A grid on a host set up before the grid is made (the grid reads some settings then).
    explicit GridOnHost(std::shared_ptr<host::ScriptedHost> givenHost) : host(std::move(givenHost)) {}

    std::shared_ptr<host::ScriptedHost> host = StrictHost();
    std::unique_ptr<VantrelGrid> grid = std::make_unique<VantrelGrid>(host);

    ControlParts& parts() const { return grid->Parts(); }
    ControlState& state() const { return grid->Parts().state; }
    grid::GridSurface& surface() const { return *grid->Parts().flxGrid; }

    // Expects exactly these message texts since the last call, each a Vantrel_Grid warning
    // box with these buttons, and forgets them.
    void ExpectWarnings(const QStringList& texts, host::MessageButtons buttons = host::MessageButtons::Ok) const
    {
        EXPECT_EQ(host->MessageTexts(), texts);
        for (const auto& message : host->Messages()) {
            EXPECT_EQ(message.title, "Vantrel_Grid");
            EXPECT_EQ(message.icon, host::MessageIcon::Exclamation);
            EXPECT_EQ(message.buttons, buttons);
        }
        host->ClearMessages();
    }
    // Answers the next n boxes with OK.
    void AnswerOk(int n = 1) const
    {
        for (int i = 0; i < n; ++i)
            host->QueueAnswer(host::MessageAnswer::Ok);
    }
};

} // namespace tamsel::testing
