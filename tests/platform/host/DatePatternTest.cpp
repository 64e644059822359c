// The short-date pattern the desktop services give the control: the locale's own, ISO 8601
// where the locale has none worth the name.
#include "platform/host/QtHostServices.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace tamsel::host {
namespace {

TEST(DatePatternTest, TheCLocaleGetsIsoDatesAndOthersKeepTheirOwnPattern)
{
    const QDate day(2024, 1, 5);
    struct Case {
        QLocale locale;
        const char* shown;
    };
    const Case cases[] = {
        {QLocale::c(), "2024-01-05"},
        {QLocale(QLocale::German, QLocale::Germany), "05.01.24"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "05/01/2024"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/5/24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(c.locale.toString(day, ShortDatePatternOf(c.locale)).toStdString(), c.shown);
    }
}

} // namespace
} // namespace tamsel::host
