// The property bags: the default rule of WriteProperty, kinds kept through a file, and clear
// errors for files that are not bags.
#include "core/FilePropertyBag.h"
#include "platform/common/PlatformError.h"

#include <QFile>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tamsel::FilePropertyBag;
using tamsel::MemoryPropertyBag;
using tamsel::PlatformError;

// One bag first goes through a write, a read and a write of the default in turn; the table then
// tries single writes of mixed kinds, where `stored` says whether an entry must remain.
TEST(MemoryPropertyBag, ValueEqualToItsDefaultIsLeftOutAndDropsAnEarlierEntry)
{
    MemoryPropertyBag bag;
    bag.WriteProperty("Rows", 7, 2);
    // The fallback passed here is 2, so a result of 7 can come only from the stored entry.
    EXPECT_EQ(bag.ReadProperty("Rows", 2).toInt(), 7);
    // A later write of the default removes what an earlier save left.
    bag.WriteProperty("Rows", 2, 2);
    EXPECT_FALSE(bag.Contains("Rows"));
    // With the entry gone, 2 now comes from the fallback argument.
    EXPECT_EQ(bag.ReadProperty("Rows", 2).toInt(), 2);

    struct Case {
        const char* what;
        QVariant value;
        QVariant defaultValue;
        bool stored;
    };
    // Equality here is by value, not by variant type: a short 1 matches an int 1, and a null
    // QString matches an empty one. The colour 0x80000005 has its top bit set, so as a signed int
    // it is -2147483643.
    const Case cases[] = {
        {"16-bit value equal to a 32-bit default", QVariant::fromValue<short>(1), 1, false},
        {"16-bit value differing", QVariant::fromValue<short>(3), 1, true},
        {"Boolean True against True", true, true, false},
        {"Boolean False against True", false, true, true},
        {"empty text against empty", QString(), QString(""), false},
        {"text", QString("x"), QString(""), true},
        {"system colour as 32 bits", static_cast<int>(0x80000005u), static_cast<int>(0x80000005u), false},
        {"same font", QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 9), false},
        {"other font size", QFont("DejaVu Sans", 12), QFont("DejaVu Sans", 9), true},
    };
    for (const Case& c : cases) {
        // A new bag for each case keeps entries under the shared name "Key" from carrying over.
        MemoryPropertyBag b;
        b.WriteProperty("Key", c.value, c.defaultValue);
        EXPECT_EQ(b.Contains("Key"), c.stored) << c.what;
    }
}

TEST(FilePropertyBag, SavedValuesReadBackWithTheirKinds)
{
    // The folder is deleted when `dir` goes out of scope, so both bags must finish with the path
    // inside this test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("grid.json");

    QFont font("DejaVu Serif", 11);
    font.setBold(true);
    font.setItalic(true);
    {
        // The writing bag ends with this block, so what `back` holds later can only have come from
        // the file.
        FilePropertyBag bag(path);
        bag.WriteProperty("GridLineWidth", QVariant::fromValue<short>(-3), QVariant::fromValue<short>(1));
        bag.WriteProperty("BackColor", static_cast<int>(0x8000000Fu), 0);
        // One million is beyond the 16-bit maximum of 32767, so this value needs the wider kind.
        bag.WriteProperty("Rows", 1000000, 2);
        bag.WriteProperty("RightToLeft", true, false);
        // Non-ASCII letters, quotes and a line break must all survive JSON encoding and escaping.
        bag.WriteProperty("Tag", QString("Ünïcode \"quoted\"\nline"), QString());
        bag.WriteProperty("Font", font, QFont());
        bag.Save();
    }
    FilePropertyBag back(path);
    ASSERT_TRUE(back.Load());
    // Six writes, each differing from its default, give six entries.
    EXPECT_EQ(back.Count(), 6);
    // The type is checked apart from the number because toInt() would also give -3 for an int,
    // hiding a lost 16-bit kind.
    EXPECT_EQ(back.Value("GridLineWidth").typeId(), QMetaType::Short);
    EXPECT_EQ(back.Value("GridLineWidth").toInt(), -3);
    EXPECT_EQ(back.Value("BackColor").typeId(), QMetaType::Int);
    EXPECT_EQ(back.Value("BackColor").toInt(), static_cast<int>(0x8000000Fu));
    EXPECT_EQ(back.Value("Rows").toInt(), 1000000);
    EXPECT_EQ(back.Value("RightToLeft").typeId(), QMetaType::Bool);
    EXPECT_TRUE(back.Value("RightToLeft").toBool());
    EXPECT_EQ(back.Value("Tag").toString(), QString("Ünïcode \"quoted\"\nline"));
    const QFont readFont = back.Value("Font").value<QFont>();
    EXPECT_EQ(readFont.family(), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(readFont.pointSizeF(), 11);
    EXPECT_TRUE(readFont.bold());
    EXPECT_TRUE(readFont.italic());

    // The file is text a person can read: one named member per setting.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // This match depends on the exact layout: four spaces per level, so the kind's name, three
    // levels deep, is indented by twelve.
    EXPECT_TRUE(text.contains("\"GridLineWidth\": {\n            \"int16\": -3")) << text.constData();
    EXPECT_TRUE(text.contains("\"format\": \"Tamsel property bag\""));
}

TEST(FilePropertyBag, MissingFileIsAnEmptyBagAndBadFilesAreClearErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FilePropertyBag missing(dir.filePath("none.json"));
    // The entry set before loading proves that a missing file empties the bag and returns false,
    // rather than leaving old values or throwing.
    missing.SetValue("Left", 1);
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.Count(), 0);

    struct Case {
        const char* what;
        const char* text;
        const char* message;  // a part of the error's description
    };
    // Each text breaks one rule: 40000 exceeds the 16-bit maximum of 32767, for instance, and 2.5
    // has a fraction. Only a fragment of the message is matched, so the wording around it may
    // change.
    const Case cases[] = {
        {"not JSON", "Rows=3", "is not valid JSON"},
        {"other JSON", R"({"Rows": 3})", "is not a Tamsel property bag file"},
        {"newer version", R"({"format": "Tamsel property bag", "version": 2, "properties": {}})", "has version 2"},
        {"16-bit overflow", R"({"format": "Tamsel property bag", "version": 1, "properties": {"GridLineWidth": {"int16": 40000}}})",
         "\"GridLineWidth\""},
        {"fraction for a whole number", R"({"format": "Tamsel property bag", "version": 1, "properties": {"Rows": {"int32": 2.5}}})",
         "not a whole number that fits 32 bits"},
        {"unknown kind", R"({"format": "Tamsel property bag", "version": 1, "properties": {"Tag": {"blob": "x"}}})",
         "unknown kind \"blob\""},
        {"font without family", R"({"format": "Tamsel property bag", "version": 1, "properties": {"Font": {"font": {"pointSize": 9}}}})",
         "\"family\""},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("bad.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing flushes the buffered text to disk before the bag opens the same path.
        file.close();
        FilePropertyBag bag(path);
        bag.SetValue("Kept", 5);
        try {
            bag.Load();
            // Reached only when Load() returns without throwing; the failure is recorded and the
            // loop goes on to the remaining cases.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PlatformError& e) {
            EXPECT_NE(e.description().find(c.message), std::string::npos) << c.what << ": " << e.description();
            EXPECT_NE(e.description().find("bad.json"), std::string::npos) << c.what;
        }
        // A file that fails to load leaves the bag as it was.
        EXPECT_EQ(bag.Value("Kept").toInt(), 5) << c.what;
    }
}

TEST(FilePropertyBag, SaveIntoAMissingFolderFailsAndNamesTheFile)
{
    // The test relies on this folder not existing, so that Save() has nowhere to create the file.
    FilePropertyBag bag("/nonexistent-folder-of-tamsel/grid.json");
    bag.WriteProperty("Rows", 5, 2);
    try {
        bag.Save();
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        // The whole path is expected in the error, not just the file name.
        EXPECT_NE(e.description().find("/nonexistent-folder-of-tamsel/grid.json"), std::string::npos);
    }
}
