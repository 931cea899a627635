#include "services/settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tarnwell {
namespace {

const QString kApp = QStringLiteral("Tarnwell Migration for DM Libraries");
const QString kMaker = QStringLiteral("KEST");

// Every behaviour of the interface, run against both implementations.
class SettingsStoreTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (GetParam())
            store = std::make_unique<IniSettingsStore>(dir.filePath(QStringLiteral("config")));
        else
            store = std::make_unique<MemorySettingsStore>();
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

TEST_P(SettingsStoreTest, MissingValuesGiveTheDefault)
{
    store->SaveSetting(
        kApp, QStringLiteral("General"), QStringLiteral("LogFile"), QStringLiteral("/tmp/x.log"));
    EXPECT_EQ(store->GetSetting(
                  kApp, QStringLiteral("General"), QStringLiteral("Verbose"), QStringLiteral("1")),
        QStringLiteral("1"));
    EXPECT_EQ(store->GetSetting(
                  kApp, QStringLiteral("Window"), QStringLiteral("LogFile"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(
        store->GetSetting(kMaker, QStringLiteral("General"), QStringLiteral("LogFile")), QString());
}

TEST_P(SettingsStoreTest, ValuesComeBackAsSaved)
{
    const QString values[] = {
        QStringLiteral("/home/u/.local/Migration.log"),
        QStringLiteral("a, b, c"),
        QStringLiteral("  padded  "),
        QStringLiteral("@Variant(x)"),
        QStringLiteral("key=value; [x] # y"),
        QStringLiteral("Ünïcode ✓ \\ \""),
        QString(),
        QStringLiteral("-1"),
    };
    int i = 0;
    for (const QString &value : values)
        store->SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("K%1").arg(i++), value);
    ASSERT_TRUE(store->flush());
    i = 0;
    for (const QString &value : values)
        EXPECT_EQ(store->GetSetting(kApp, QStringLiteral("General"), QStringLiteral("K%1").arg(i++),
                      QStringLiteral("default")),
            value)
            << value.toStdString();
}

TEST_P(SettingsStoreTest, SlashesInSectionAndKeyNamesOpenNoSubGroups)
{
    const QString library = QStringLiteral("\\\\server\\share/LIB 1");
    store->SaveSetting(kMaker, library, QStringLiteral("RootFolder"), QStringLiteral("17"));
    store->SaveSetting(kMaker, QStringLiteral("a/b"), QStringLiteral("k"), QStringLiteral("1"));
    store->SaveSetting(kMaker, QStringLiteral("a"), QStringLiteral("b/k"), QStringLiteral("2"));
    store->SaveSetting(kMaker, QStringLiteral("a\\b"), QStringLiteral("k"), QStringLiteral("3"));
    store->SaveSetting(kMaker, QStringLiteral("a%2Fb"), QStringLiteral("k"), QStringLiteral("4"));
    ASSERT_TRUE(store->flush());

    EXPECT_EQ(store->GetSetting(kMaker, library, QStringLiteral("RootFolder")), u"17"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a/b"), QStringLiteral("k")), u"1"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a"), QStringLiteral("b/k")), u"2"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a\\b"), QStringLiteral("k")), u"3"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a%2Fb"), QStringLiteral("k")), u"4"_qs);
    EXPECT_EQ(
        store->GetSetting(kMaker, QStringLiteral("server"), QStringLiteral("share")), QString());
}

TEST_P(SettingsStoreTest, SectionAndKeyIgnoreCaseApplicationsAreSeparate)
{
    store->SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("LogFile"), u"one"_qs);
    store->SaveSetting(kApp, QStringLiteral("GENERAL"), QStringLiteral("logfile"), u"two"_qs);
    store->SaveSetting(kMaker, QStringLiteral("General"), QStringLiteral("LogFile"), u"maker"_qs);
    EXPECT_EQ(
        store->GetSetting(kApp, QStringLiteral("general"), QStringLiteral("LOGFILE")), u"two"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("General"), QStringLiteral("LogFile")),
        u"maker"_qs);
}

TEST_P(SettingsStoreTest, EmptySectionOrKeyHoldsNothing)
{
    store->SaveSetting(kApp, QString(), QStringLiteral("K"), u"v"_qs);
    store->SaveSetting(kApp, QStringLiteral("S"), QString(), u"v"_qs);
    EXPECT_EQ(store->GetSetting(kApp, QString(), QStringLiteral("K"), u"d"_qs), u"d"_qs);
    EXPECT_EQ(store->GetSetting(kApp, QStringLiteral("S"), QString(), u"d"_qs), u"d"_qs);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest, ::testing::Values(true, false),
    [](const auto &info) { return info.param ? "Ini" : "Memory"; });

TEST(IniSettingsStore, ValuesSurviveANewStoreOnTheSameFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("not/yet/there"));
    const QString library = QStringLiteral("LIB/WEST\\2");
    {
        IniSettingsStore store(folder);
        store.SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("Left"), u"120"_qs);
        store.SaveSetting(kMaker, library, QStringLiteral("Workspace"), u"My Ws"_qs);
        EXPECT_TRUE(store.flush());
        EXPECT_TRUE(QFile::exists(store.fileName(kApp)));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("KEST.ini"))));
    }
    IniSettingsStore again(folder);
    EXPECT_EQ(again.GetSetting(kApp, QStringLiteral("General"), QStringLiteral("Left")), u"120"_qs);
    EXPECT_EQ(again.GetSetting(kMaker, library, QStringLiteral("workspace")), u"My Ws"_qs);
    EXPECT_EQ(again.GetSetting(kMaker, QStringLiteral("LIB"), QStringLiteral("WEST")), QString());
}

TEST(IniSettingsStore, FlushReportsAnUnwritableFolder)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    IniSettingsStore store(blocker + QStringLiteral("/config"));
    store.SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("Left"), u"1"_qs);
    EXPECT_FALSE(store.flush());
}

} // namespace
} // namespace tarnwell
